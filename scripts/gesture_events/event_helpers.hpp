#pragma once
// Steps the standard events share: looking into a gesture slot, the names of extremity-trigger
// gestures, reading the nose point a gesture's last position carries, and the nose joystick's step.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/value.hpp"
#include "core/gesture.hpp"
#include "core/event_arguments.hpp"
#include "core/gesture_event.hpp"
#include "core/landmark.hpp"
#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

// Whether the slot `name` of body-part type `type` holds an active gesture; a slot the event does
// not have is empty.
bool slot_filled(const GestureSlots& slots, const std::string& type, const std::string& name);

// The body gesture of the extremity trigger `extremity_name`: "<extremity_name>_extremity".
std::string extremity_gesture(const std::string& extremity_name);
// Whether `gesture_type` is an extremity trigger's gesture, named "..._extremity".
bool is_extremity_gesture(const std::string& gesture_type);
// The extremity trigger's name: the gesture name less its last ten characters, the suffix.
std::string extremity_name(const std::string& gesture_type);

// The nose point of the last position of a gesture, in camera fractions. A position without one
// breaks the head detector's contract: KeyError("nose_point").
Landmark nose_point_of(const GesturePtr& gesture);

// The nose point as handlers take it.
FramePoint frame_point(const Landmark& point);

// The joystick step of both nose direction events: each active direction gesture among the head
// slots counts scaling_factor x (|centre - nose| - size) on its axis, measured from
// (centre_x, centre_y); the result is (left - right, down - up), the "move" of the frame.
std::pair<double, double> nose_joystick_move(GestureSlots::mapped_type& head_slots, double scaling_factor, double size,
                                             double centre_x, double centre_y);

}  // namespace vexmoro
