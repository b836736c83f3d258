#pragma once
// The speech module's detector: adds the listener's current phrase as the one landmark of the body
// part "speech" in every frame (the empty phrase while speech is off or no listener runs).
#include "core/module.hpp"
#include "speech_module/ask_qelo.hpp"

namespace vexmoro {

class SpeechLandmarkDetector : public LandmarkDetector {
public:
    // Reads "modules/speech/enabled" and prints "Speech Active: " with it. When enabled, obtains the
    // process-wide listener and starts it if it is not running; when that fails, says why on the
    // console and adds only the empty phrase from then on. A disabled detector leaves the
    // microphone closed.
    SpeechLandmarkDetector();

    void get_raw_data(RawData& raw_data, const cv::Mat& image) override;

    // The listener the detectors share; nullptr until one has obtained it.
    static Ask_QELO* ask_qelo();

    bool active() const { return _active; }

private:
    bool _active = false;
};

}  // namespace vexmoro
