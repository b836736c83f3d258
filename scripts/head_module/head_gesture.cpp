#include "head_module/head_gesture.hpp"

#include "tools/config.hpp"

namespace vexmoro {

namespace {
std::optional<int64_t> queue_bound() {
    const Setting bound = Config::getinstance().get_data("modules/head/gestures_max_pos_queue");
    if (bound.is_none()) return std::nullopt;
    // A bound below 1 is refused by the base with a ValueError: a gesture must keep its position.
    return bound.as_int();
}
}  // namespace

HeadGesture::HeadGesture(const std::string& name, PositionChecker position_checker, PositionTrackerPtr tracker)
    : Gesture(name, std::move(position_checker), std::move(tracker), queue_bound()) {}

}  // namespace vexmoro
