#pragma once
// The step the nose scroll and nose zoom events share: two head gestures (the first takes
// precedence while both hold); once the active one has been held for a number of frames, every
// frame sends a speed from the nose point to the one trigger, unless it is smaller than 0.05.
#include <string>

#include "core/landmark.hpp"
#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class NoseSpeedEvent : public SimpleGestureEvent {
public:
    bool _check_state() override;
    void update() override;
    // The first gesture's name while it holds, else the second's.
    std::string _get_active_gesture();

    double _n_frames_for_switch = 0;

protected:
    NoseSpeedEvent(std::string first_gesture, std::string second_gesture, std::string trigger);
    // The speed of this frame, from the active gesture's nose point.
    virtual double _speed() = 0;
    // The nose point of the active gesture's last position.
    Landmark _nose_point();

private:
    std::string _first;
    std::string _second;
    std::string _trigger;
    // The speed, under the name `_trigger`.
    Trigger<double> _send_speed;
};

}  // namespace vexmoro
