/*
 * Answers whether a gesture slot is filled, converts between extremity names and gesture names,
 * and turns nose positions into joystick steps. The functions keep no state between calls. The
 * joystick step reads every active direction gesture through nose_point_of, so one position
 * without a nose point ends the whole step with its KeyError.
 */
#include "gesture_events/event_helpers.hpp"

#include <cmath>

#include "common/errors.hpp"

namespace vexmoro {

bool slot_filled(const GestureSlots& slots, const std::string& type, const std::string& name) {
    const auto of_type = slots.find(type);
    if (of_type == slots.end()) return false;
    const auto slot = of_type->second.find(name);
    return slot != of_type->second.end() && slot->second != nullptr;
}

namespace {
const std::string kExtremitySuffix = "_extremity";
}  // namespace

std::string extremity_gesture(const std::string& extremity_name) { return extremity_name + kExtremitySuffix; }

bool is_extremity_gesture(const std::string& gesture_type) {
    // The strict comparison rejects the bare suffix and keeps the subtraction below from wrapping
    // around on shorter text.
    return gesture_type.size() > kExtremitySuffix.size() &&
           gesture_type.compare(gesture_type.size() - kExtremitySuffix.size(), kExtremitySuffix.size(),
                                kExtremitySuffix) == 0;
}

std::string extremity_name(const std::string& gesture_type) {
    return gesture_type.size() >= kExtremitySuffix.size()
               ? gesture_type.substr(0, gesture_type.size() - kExtremitySuffix.size())
               : std::string();
}

Landmark nose_point_of(const GesturePtr& gesture) {
    const std::optional<Landmark> nose = gesture->get_last_position()->get_landmark("nose_point");
    if (!nose) throw KeyError("nose_point");
    return *nose;
}

FramePoint frame_point(const Landmark& point) { return FramePoint{point.x, point.y}; }

std::pair<double, double> nose_joystick_move(GestureSlots::mapped_type& head_slots, double scaling_factor, double size,
                                             double centre_x, double centre_y) {
    double distance[4] = {0, 0, 0, 0};  // right, left, up, down
    const char* const directions[] = {"nose_right_gesture", "nose_left_gesture", "nose_up_gesture",
                                      "nose_down_gesture"};
    for (int i = 0; i < 4; ++i) {
        // Indexing adds an empty slot for a direction the map lacks; it is then skipped and its
        // distance stays 0.
        const GesturePtr& gesture = head_slots[directions[i]];
        if (!gesture) continue;
        const Landmark nose = nose_point_of(gesture);
        const bool horizontal = i < 2;
        const double coordinate = horizontal ? nose.x : nose.y;
        const double centre = horizontal ? centre_x : centre_y;
        // With factor 2, size 0.1 and centre 0.5, a right gesture with the nose at x 0.8 gives 2 x
        // (0.3 - 0.1) = 0.4, and so a horizontal step of -0.4.
        distance[i] = scaling_factor * (std::abs(centre - coordinate) - size);
    }
    return {distance[1] - distance[0], distance[3] - distance[2]};
}

}  // namespace vexmoro
