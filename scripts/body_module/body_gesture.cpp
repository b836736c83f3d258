#include "body_module/body_gesture.hpp"

#include <iostream>

#include "tools/config.hpp"

namespace vexmoro {

namespace {
std::optional<int64_t> announced_queue_bound(const std::string& name) {
    std::cout << "gesture type:  " << name << std::endl;
    const Setting bound = Config::getinstance().get_data("modules/body/gestures_max_pos_queue");
    if (bound.is_none()) return std::nullopt;
    // A bound below 1 is refused by the base with a ValueError: a gesture must keep its position.
    return bound.as_int();
}
}  // namespace

BodyGesture::BodyGesture(const std::string& name, PositionChecker position_checker, PositionTrackerPtr tracker)
    : Gesture(name, std::move(position_checker), std::move(tracker), announced_queue_bound(name)) {}

}  // namespace vexmoro
