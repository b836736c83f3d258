/*
 * Turns a spoken phrase and the current nose position into changes of the nose box settings.
 * _check_state lets the event run only while both the phrase and the head gesture are present, and
 * update takes the nose from that gesture. Each update reads the corners afresh, because other
 * events may have changed them, and ends by firing _bound once.
 */
#include "gesture_events/boundaries_nose_box_event.hpp"

#include <cmath>

#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"

namespace vexmoro {

namespace {
const std::string kPrefix = "events/nose_tracking/";

// [0, 0] marks a corner not yet recorded; it is the value a reset writes.
bool unset(const Value& corner) { return corner == Value::list({Value(0), Value(0)}); }

void set_corner(Value& corner, const FramePoint& nose) {
    corner.as_list()[0] = Value(nose.x);
    corner.as_list()[1] = Value(nose.y);
}
}  // namespace

BoundariesNoseBoxEvent::BoundariesNoseBoxEvent(const std::string& phrase, const std::string& direction_)
    : SimpleGestureEvent({phrase, "nose_position_gesture"}, {phrase}, {"speech", "head"}),
      _phrase(phrase),
      direction(direction_) {
    _gestures = {{"speech", {{phrase, nullptr}}}, {"head", {{"nose_position_gesture", nullptr}}}};
    _triggers.declare(phrase, _bound);
    sensitivity = Config::getinstance().get_data(kPrefix + "bound_sensitivity").as_float();
}

bool BoundariesNoseBoxEvent::_check_state() {
    if (!_gestures["speech"][_phrase])
        _state = false;
    else
        _state = _gestures["head"]["nose_position_gesture"] != nullptr;
    return _state;
}

void BoundariesNoseBoxEvent::update() {
    auto& config = Config::getinstance();
    auto& editor = config.get_editor();
    nose_box_up_left = config.get_data(kPrefix + "nose_box_up_left_bound");
    nose_box_bot_right = config.get_data(kPrefix + "nose_box_bot_right_bound");
    const FramePoint nose = frame_point(nose_point_of(_gestures["head"]["nose_position_gesture"]));

    // With the opposite corner unset there is no box to centre, so the corner is stored and the
    // trigger gets changed = false with placeholder values.
    if (direction == "left" && unset(nose_box_bot_right)) {
        set_corner(nose_box_up_left, nose);
        editor.update(kPrefix + "nose_box_up_left_bound", nose_box_up_left);
        _bound(false, FramePoint{0, 0}, 1);
    } else if (direction == "right" && unset(nose_box_up_left)) {
        set_corner(nose_box_bot_right, nose);
        editor.update(kPrefix + "nose_box_bot_right_bound", nose_box_bot_right);
        _bound(false, FramePoint{0, 0}, 1);
    } else if (direction != "reset") {
        // The stored list itself is changed, so an up-left corner reaches the configuration
        // without an editor write of its own.
        set_corner(direction == "left" ? nose_box_up_left : nose_box_bot_right, nose);
        // Corners (0.4, 0.3) and (0.6, 0.5) give the centre (0.5, 0.4).
        const double centre_x = (nose_box_bot_right[0].as_float() + nose_box_up_left[0].as_float()) / 2;
        const double centre_y = (nose_box_bot_right[1].as_float() + nose_box_up_left[1].as_float()) / 2;
        editor.update(kPrefix + "nose_box_bot_right_bound", nose_box_bot_right);
        editor.update(kPrefix + "nose_box_centre_X", Value(centre_x));
        editor.update(kPrefix + "nose_box_centre_Y", Value(centre_y));
        // Only the width counts, and its absolute value allows corners recorded the wrong way
        // round. A width of 0.2 gives 0.8 at sensitivity 4; at sensitivity 6 the 1.2 is capped to
        // 1.
        double adjustment = sensitivity * std::abs(nose_box_bot_right[0].as_float() - nose_box_up_left[0].as_float());
        if (adjustment > 1) adjustment = 1;
        _bound(true, FramePoint{centre_x, centre_y}, adjustment);
    } else {
        // New lists are written here, and the current nose position, not a box centre, goes out
        // with changed = true.
        editor.update(kPrefix + "nose_box_up_left_bound", Value::list({Value(0), Value(0)}));
        editor.update(kPrefix + "nose_box_bot_right_bound", Value::list({Value(0), Value(0)}));
        editor.update(kPrefix + "nose_box_percentage_size", Value(0.04));
        editor.update(kPrefix + "scaling_factor", Value(400));
        _bound(true, nose, 1);
    }
}

}  // namespace vexmoro
