#pragma once
// The microphone seam: the default input device's sample rate and a stream of 16-bit mono blocks
// from it. PortAudio is the real back end; tests replace it with a source of their own.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/errors.hpp"

namespace vexmoro {

// A failure of the audio library, carrying its own message ("Device unavailable").
class AudioError : public RuntimeError {
public:
    using RuntimeError::RuntimeError;
};

// Flags the audio library raised for one block.
struct AudioBlockStatus {
    bool input_overflow = false;
    bool input_underflow = false;
    bool any() const { return input_overflow || input_underflow; }
    // The raised flags in words, joined by ", " ("input overflow, input underflow").
    std::string describe() const;
};

// Called on the audio library's thread once per block; the samples are valid only during the call.
using AudioBlockCallback = std::function<void(const int16_t* samples, std::size_t frames, AudioBlockStatus status)>;

// An open, started input stream; destroying it stops and closes it.
class AudioStream {
public:
    virtual ~AudioStream() = default;
};

class AudioInput {
public:
    virtual ~AudioInput() = default;
    // Default sample rate of the default input device. AudioError when there is no input device.
    virtual double default_sample_rate() = 0;
    // Opens and starts a stream on the default input device: one channel, 16-bit samples, blocks
    // of `frames_per_block` frames. AudioError with the library's message when that fails.
    virtual std::unique_ptr<AudioStream> open_default_input(int sample_rate, int frames_per_block,
                                                            AudioBlockCallback callback) = 0;
};

// The process-wide back end (PortAudio unless a test replaced it).
std::shared_ptr<AudioInput> audio_input();
std::shared_ptr<AudioInput> make_portaudio_input();

// Replaces the process-wide back end while it lives.
class ScopedAudioInput {
public:
    explicit ScopedAudioInput(std::shared_ptr<AudioInput> input);
    ~ScopedAudioInput();
    ScopedAudioInput(const ScopedAudioInput&) = delete;
    ScopedAudioInput& operator=(const ScopedAudioInput&) = delete;

private:
    std::shared_ptr<AudioInput> previous_;
};

}  // namespace vexmoro
