/*
 * Feeds the listener's phrase into the frame data. The constructor obtains and starts the
 * listener, and get_raw_data takes a phrase from it on each call; a process-wide flag lets
 * ask_qelo tell whether a detector got that far.
 */
#include "speech_module/speech_landmark_detector.hpp"

#include <atomic>
#include <iostream>

#include "tools/config.hpp"

namespace vexmoro {

namespace {

// Whether a detector has obtained the process-wide listener.
std::atomic<bool>& obtained() {
    static std::atomic<bool> flag{false};
    return flag;
}

}  // namespace

Ask_QELO* SpeechLandmarkDetector::ask_qelo() { return obtained() ? Ask_QELO::existing() : nullptr; }

SpeechLandmarkDetector::SpeechLandmarkDetector() {
    const Value enabled = Config::getinstance().get_data("modules/speech/enabled");
    _active = enabled.truthy();
    std::cout << "Speech Active: " << enabled.str() << std::endl;
    if (!_active) return;
    try {
        Ask_QELO& listener = Ask_QELO::get();
        // Set before start(), so a listener that fails to start can still be reached through
        // ask_qelo(), though this detector goes inactive.
        obtained() = true;
        if (!listener.get_is_running()) listener.start();
    } catch (const std::exception& e) {
        std::cerr << "[Speech Module] voice commands are off: " << e.what() << std::endl;
        _active = false;
    }
}

void SpeechLandmarkDetector::get_raw_data(RawData& raw_data, const cv::Mat&) {
    Ask_QELO* listener = _active ? ask_qelo() : nullptr;
    raw_data.add_landmark("speech", listener ? listener->take_phrase() : std::string());
}

}  // namespace vexmoro
