#pragma once
// Speech made at test time: espeak-ng speaks a text, sox turns it into 16-bit mono at the rate asked
// for, libsndfile reads it back. Clips are cached per process in a temporary folder.
#include <sndfile.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vexmoro::testing {

inline bool have_speech_tools() {
    return std::system("command -v espeak-ng >/dev/null 2>&1 && command -v sox >/dev/null 2>&1") == 0;
}

// The folder goes with the process: every test runs in a process of its own, so a folder left behind
// per process fills the disk over a few suite runs.
inline std::string clip_folder() {
    struct Folder {
        std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("vexmoro_clips_" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(dir); }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    };
    static const Folder folder;
    return folder.dir.string();
}

inline std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Path of a WAV file of `text` spoken by `voice` at `rate` Hz, with `pad` seconds of silence before
// and after; empty when the tools failed.
inline std::string speech_wav(const std::string& text, const std::string& voice = "en-us", int rate = 16000,
                              double pad = 0) {
    std::string name;
    for (char c : text + "_" + voice + "_" + std::to_string(rate) + "_" + std::to_string(pad)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    const std::string raw = clip_folder() + "/" + name + ".espeak.wav";
    const std::string wav = clip_folder() + "/" + name + ".wav";
    if (std::filesystem::exists(wav)) return wav;
    const std::string command = "espeak-ng -v " + quote(voice) + " -w " + quote(raw) + " " + quote(text) +
                                " && sox -q " + quote(raw) + " -r " + std::to_string(rate) +
                                " -c 1 -b 16 -e signed-integer " + quote(wav) +
                                (pad > 0 ? " pad " + std::to_string(pad) + " " + std::to_string(pad) : "") + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) return "";
    return wav;
}

inline std::vector<int16_t> read_wav(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<int16_t> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return samples;
}

// The samples of `text`, with `lead` and `tail` seconds of silence around them.
inline std::vector<int16_t> speech_clip(const std::string& text, const std::string& voice = "en-us", int rate = 16000,
                                        double lead = 0.5, double tail = 1.5) {
    const std::string wav = speech_wav(text, voice, rate);
    if (wav.empty()) return {};
    std::vector<int16_t> samples(static_cast<std::size_t>(lead * rate), 0);
    const auto speech = read_wav(wav);
    samples.insert(samples.end(), speech.begin(), speech.end());
    samples.resize(samples.size() + static_cast<std::size_t>(tail * rate), 0);
    return samples;
}

}  // namespace vexmoro::testing
