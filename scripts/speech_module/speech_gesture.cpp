/*
 * Makes a gesture a one-frame pulse: update records the position first, then compares the
 * held-frame count with 1.
 */
#include "speech_module/speech_gesture.hpp"

namespace vexmoro {

SpeechGesture::SpeechGesture(const std::string& name, PositionChecker position_checker, PositionTrackerPtr tracker)
    : Gesture(name, std::move(position_checker), std::move(tracker)) {}

bool SpeechGesture::update() {
    _record_current_position();
    return get_frames_held() == 1;
}

}  // namespace vexmoro
