#pragma once
// Short status texts: the active mode's label, the frame rate, voice transcription, correction
// mode, speaker identification and the locked speaker.
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "tools/display_element.hpp"
#include "tools/display_elements/overlay_stamp.hpp"

namespace vexmoro {

// The mode's label at (10, 30): white with a black outline, so it reads on dark and bright frames
// and on the camera notices, and as large as fits left of "Press ? for help" and above the camera
// notices' texts. In a mode used from afar (the body modes, 1.6 to 3.5 m from the screen) it is
// larger and bolder than the exercise counters below it, on one line.
class ActiveModeNameElement : public DisplayElement {
public:
    void update(const ElementArgs& args) override;  // name, optional far (a mode used from afar)
    void update_display(cv::Mat& image) override;
    std::optional<std::string> _active_mode_text;
    bool _far = false;

    struct Fitted {
        std::vector<std::string> lines;  // one, or two, the last one on the label's own baseline
        double scale = 0;
        bool operator==(const Fitted&) const = default;
    };
    // The label as drawn in `width` pixels: on one line at its full size, or smaller down to a
    // size still easy to read; else on two lines, broken between words, down to the smallest
    // readable size; beyond that the second line is cut after a word and marked "...". From afar:
    // one line, down to the counters' size, then cut.
    static Fitted fit(const std::string& text, int width, bool far = false);

private:
    void draw(cv::Mat& image) const;

    std::string _fitted_for;  // the label, frame width and distance that `_fitted` was made for
    int _fitted_width = -1;
    bool _fitted_far = false;
    Fitted _fitted;
    OverlayStamp _stamp;  // `_fitted` as drawn on frames of one size
    bool _learning = false;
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
