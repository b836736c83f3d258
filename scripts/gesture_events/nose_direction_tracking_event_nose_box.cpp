/*
 * Drives the cursor from the nose's place relative to a movable box and reports the nose point for
 * drawing in the same update. The box settings are cached in the fields and tied to a
 * configuration revision, which update compares before each calculation. The nose position slot
 * alone decides activity; the four direction slots only feed the joystick calculation.
 */
#include "gesture_events/nose_direction_tracking_event_nose_box.hpp"

#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"

namespace vexmoro {

NoseDirectionTrackingEventNoseBox::NoseDirectionTrackingEventNoseBox()
    : SimpleGestureEvent({"nose_right_gesture", "nose_left_gesture", "nose_up_gesture", "nose_down_gesture",
                          "nose_position_gesture"},
                         {"move", "nose_box", "remove_nose_box"}, {"head"}) {
    _gestures = {{"head",
                  {{"nose_right_gesture", nullptr},
                   {"nose_left_gesture", nullptr},
                   {"nose_up_gesture", nullptr},
                   {"nose_down_gesture", nullptr},
                   {"nose_position_gesture", nullptr}}}};
    _read_box(Config::getinstance());
}

void NoseDirectionTrackingEventNoseBox::_read_box(Config& config) {
    // Taken before the values are read: if the configuration changes midway, the stored revision
    // is already old and the next update reads the box again. Taken afterwards, it could mark a
    // half-old set of values as current.
    const uint64_t revision = config.revision();
    _scaling_factor = config.get_data("events/nose_tracking/scaling_factor").as_float();
    _nose_box_percentage_size = config.get_data("events/nose_tracking/nose_box_percentage_size").as_float();
    nose_box_centre_X = config.get_data("events/nose_tracking/nose_box_centre_X").as_float();
    nose_box_centre_Y = config.get_data("events/nose_tracking/nose_box_centre_Y").as_float();
    _box_revision = revision;
}

bool NoseDirectionTrackingEventNoseBox::_check_state() {
    // The direction slots are left out on purpose of the test, so the box is still reported while
    // none of them is filled. It also guarantees the position that update reads.
    _state = _gestures["head"]["nose_position_gesture"] != nullptr;
    return _state;
}

void NoseDirectionTrackingEventNoseBox::update() {
    auto& config = Config::getinstance();
    // The box moves and is rescaled, with the cursor scaling, while the system runs (by voice, by
    // the nose-box events and handler): read again when the configuration changed.
    if (config.revision() != _box_revision) _read_box(config);
    auto& slots = _gestures["head"];
    const auto [dx, dy] =
        nose_joystick_move(slots, _scaling_factor, _nose_box_percentage_size, nose_box_centre_X, nose_box_centre_Y);
    _move(dx, dy);
    _nose_box(frame_point(nose_point_of(slots["nose_position_gesture"])));
}

// Sent whether or not the event was active at removal, as no flag records that a box was reported.
void NoseDirectionTrackingEventNoseBox::force_deactivate() { _remove_nose_box(); }

}  // namespace vexmoro
