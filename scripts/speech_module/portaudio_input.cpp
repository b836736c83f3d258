// PortAudio behind the microphone seam. The library is initialised for each query and each stream,
// so a device (or sound server) that appears while the program runs is found at the next start.
#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <iostream>
#include <mutex>

#include "speech_module/audio_input.hpp"

namespace vexmoro {

namespace {

// Pa_Initialize and Pa_Terminate are not thread-safe.
std::mutex& library_mutex() {
    static std::mutex m;
    return m;
}

// Probing the ALSA and JACK back ends writes dozens of lines of their own to the error stream
// (missing cards, no JACK server). They say nothing about our input, so the two libraries' own
// error reporters are quietened: the error stream itself stays as it is, since other threads
// report on it meanwhile.
void drop_alsa_message(const char*, int, const char*, int, const char*, ...) {}
void drop_jack_message(const char*) {}

void quieten_audio_back_ends() {
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(drop_alsa_message);
        jack_set_error_function(drop_jack_message);
        jack_set_info_function(drop_jack_message);
    });
}

void check(PaError error) {
    if (error != paNoError) throw AudioError(Pa_GetErrorText(error));
}

// One reference on the library, taken for as long as it lives.
class LibraryUse {
public:
    LibraryUse() {
        std::lock_guard<std::mutex> lock(library_mutex());
        quieten_audio_back_ends();
        check(Pa_Initialize());
    }
    ~LibraryUse() {
        std::lock_guard<std::mutex> lock(library_mutex());
        Pa_Terminate();
    }
    LibraryUse(const LibraryUse&) = delete;
    LibraryUse& operator=(const LibraryUse&) = delete;
};

const PaDeviceInfo& default_input_device(PaDeviceIndex& index) {
    index = Pa_GetDefaultInputDevice();
    const PaDeviceInfo* info = index == paNoDevice ? nullptr : Pa_GetDeviceInfo(index);
    if (!info) throw AudioError("No default input device");
    return *info;
}

class PortAudioStream : public AudioStream {
public:
    PortAudioStream(int sample_rate, int frames_per_block, AudioBlockCallback callback)
        : callback_(std::move(callback)) {
        PaDeviceIndex device = paNoDevice;
        const PaDeviceInfo& info = default_input_device(device);
        PaStreamParameters parameters{};
        parameters.device = device;
        parameters.channelCount = 1;
        parameters.sampleFormat = paInt16;
        parameters.suggestedLatency = info.defaultLowInputLatency;
        check(Pa_OpenStream(&stream_, &parameters, nullptr, sample_rate, static_cast<unsigned long>(frames_per_block),
                            paNoFlag, &PortAudioStream::on_block, this));
        const PaError started = Pa_StartStream(stream_);
        if (started != paNoError) {
            Pa_CloseStream(stream_);
            check(started);
        }
    }

    // Aborted, not stopped: a stop waits for the device's buffers to drain (over a second on ALSA),
    // and what is still in them is not wanted.
    ~PortAudioStream() override {
        Pa_AbortStream(stream_);
        Pa_CloseStream(stream_);
    }

private:
    static int on_block(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags flags, void* self) {
        AudioBlockStatus status;
        status.input_overflow = (flags & paInputOverflow) != 0;
        status.input_underflow = (flags & paInputUnderflow) != 0;
        // Nothing may unwind into the library's thread.
        try {
            if (input) static_cast<PortAudioStream*>(self)->callback_(static_cast<const int16_t*>(input), frames, status);
        } catch (const std::exception& e) {
            std::cerr << "[Speech Module] audio block lost: " << e.what() << std::endl;
        }
        return paContinue;
    }

    LibraryUse library_;  // first member: initialised before the stream opens, released after it closes
    AudioBlockCallback callback_;
    PaStream* stream_ = nullptr;
};

class PortAudioInput : public AudioInput {
public:
    double default_sample_rate() override {
        LibraryUse library;
        PaDeviceIndex device = paNoDevice;
        return default_input_device(device).defaultSampleRate;
    }

    std::unique_ptr<AudioStream> open_default_input(int sample_rate, int frames_per_block,
                                                    AudioBlockCallback callback) override {
        return std::make_unique<PortAudioStream>(sample_rate, frames_per_block, std::move(callback));
    }
};

}  // namespace

std::shared_ptr<AudioInput> make_portaudio_input() { return std::make_shared<PortAudioInput>(); }

}  // namespace vexmoro
