/*
 * Holds the one audio back end of the process behind a mutex, creates the PortAudio one on first
 * use, and lets a ScopedAudioInput put another in its place and restore the earlier one when
 * destroyed.
 */
#include "speech_module/audio_input.hpp"

#include <mutex>

namespace vexmoro {

std::string AudioBlockStatus::describe() const {
    std::string out;
    if (input_overflow) out += "input overflow";
    if (input_underflow) out += std::string(out.empty() ? "" : ", ") + "input underflow";
    return out;
}

namespace {

std::mutex& input_mutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<AudioInput>& current_input() {
    static std::shared_ptr<AudioInput> input = make_portaudio_input();
    return input;
}

}  // namespace

std::shared_ptr<AudioInput> audio_input() {
    std::lock_guard<std::mutex> lock(input_mutex());
    return current_input();
}

ScopedAudioInput::ScopedAudioInput(std::shared_ptr<AudioInput> input) {
    std::lock_guard<std::mutex> lock(input_mutex());
    previous_ = std::move(current_input());
    current_input() = std::move(input);
}

ScopedAudioInput::~ScopedAudioInput() {
    std::lock_guard<std::mutex> lock(input_mutex());
    // Nested replacements must end in reverse order, or an older back end is put back too early.
    current_input() = std::move(previous_);
}

}  // namespace vexmoro
