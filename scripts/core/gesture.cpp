#include "core/gesture.hpp"

#include <algorithm>
#include <utility>

#include "common/clock.hpp"
#include "common/errors.hpp"

namespace vexmoro {

Gesture::Gesture(std::string name, PositionChecker position_checker, PositionTrackerPtr tracker,
                 std::optional<int64_t> max_pos_q_size)
    : _name(std::move(name)),
      _position_checker(std::move(position_checker)),
      _tracker(std::move(tracker)),
      _time_started(perf_counter()),
      _max_pos_q_size(max_pos_q_size) {
    // The update reads back the entry it has just recorded, so a queue must hold one at least.
    if (_max_pos_q_size && *_max_pos_q_size < 1) {
        throw ValueError("gesture position queue size must be at least 1, got " +
                         std::to_string(*_max_pos_q_size));
    }
}

void Gesture::_record_current_position() {
    ++_frames_held;
    _positions.push_back(_tracker->get_current_position());
    if (_max_pos_q_size && static_cast<int64_t>(_positions.size()) > *_max_pos_q_size) {
        _positions.pop_front();
    }
}

bool Gesture::update() {
    _record_current_position();
    return _position_checker(_positions.back());
}

std::string Gesture::get_bodypart_name() const { return _tracker->get_name(); }

PositionPtr Gesture::get_last_position() const {
    if (_positions.empty()) throw IndexError("deque index out of range");
    return _positions.back();
}

std::vector<PositionPtr> Gesture::get_last_n_positions(int64_t n) const {
    // Python slicing of the last n: n == 0 gives everything, a negative n skips -n from the front.
    const int64_t size = static_cast<int64_t>(_positions.size());
    int64_t start;
    if (n > 0) {
        start = n >= size ? 0 : size - n;
    } else {
        start = n == 0 ? 0 : std::min(size, -n);
    }
    return std::vector<PositionPtr>(_positions.begin() + start, _positions.end());
}

double Gesture::get_time_held() const { return perf_counter() - _time_started; }

GestureClass base_gesture_class() { return gesture_class<Gesture>(); }

}  // namespace vexmoro
