#pragma once
// Short status texts: the active mode's label, the frame rate, voice transcription, correction
// mode, speaker identification and the locked speaker.
#include <atomic>
#include <optional>
#include <string>

#include "tools/display_element.hpp"

namespace vexmoro {

class ActiveModeNameElement : public DisplayElement {
public:
    void update(const ElementArgs& args) override;  // name
    void update_display(cv::Mat& image) override;
    std::optional<std::string> _active_mode_text;
};

class DrawFPSElement : public DisplayElement {
public:
    void update(const ElementArgs& args) override;  // fps
    void update_display(cv::Mat& image) override;
    std::optional<std::string> _fps;
};

class TranscribeModeElement : public DisplayElement {
public:
    void update(const ElementArgs& args) override;  // transcribing
    void update_display(cv::Mat& image) override;
    std::atomic<bool> _transcribing{false};
};

class CorrectionModeElement : public DisplayElement {
public:
    void update(const ElementArgs& args) override;  // correction_mode, transcriber_required
    void update_display(cv::Mat& image) override;
    std::atomic<bool> _correction_mode{false};
    std::atomic<bool> _transcriber_required{false};
};

// Also updated from the speaker-identification watcher thread: the flags are atomic.
class SpeakerIdElement : public DisplayElement {
public:
    void update(const ElementArgs& args) override;  // speaker_identification
    void update_display(cv::Mat& image) override;
    std::atomic<bool> _speaker_id{false};
};

class SpeakerLockedElement : public DisplayElement {
public:
    void update(const ElementArgs& args) override;  // speaker_locked
    void update_display(cv::Mat& image) override;
    std::atomic<bool> _speaker_locked{false};
};

}  // namespace vexmoro
