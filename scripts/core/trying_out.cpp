/*
 * Remembers ended gestures for its whole lifetime, and separately queues the ends still to be
 * stored.
 */
#include "core/trying_out.hpp"

#include <utility>

namespace vexmoro {

bool TryingOut::ended(const std::string& gesture_name) const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _ended.count(gesture_name) != 0;
}

void TryingOut::end(const std::string& gesture_name) {
    std::lock_guard<std::mutex> lock(_mutex);
    // Only a first insertion is queued, so ending one gesture twice stores it once.
    if (_ended.insert(gesture_name).second) _to_store.push_back(gesture_name);
}

std::vector<std::string> TryingOut::take_ends_to_store() {
    std::lock_guard<std::mutex> lock(_mutex);
    return std::exchange(_to_store, {});
}

}  // namespace vexmoro
