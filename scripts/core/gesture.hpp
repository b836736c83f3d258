#pragma once
// One activation of a named gesture on one body part: re-tested every frame until a primitive
// fails; keeps the positions it recorded, the frames held and the time held.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/position.hpp"
#include "core/position_tracker.hpp"

namespace vexmoro {

// Decides whether a position (nullptr included) still satisfies a gesture.
using PositionChecker = std::function<bool(const PositionPtr&)>;

class Gesture {
public:
    // max_pos_q_size: bound of the position queue (at least 1; ValueError otherwise), or
    // nullopt for an unbounded queue.
    Gesture(std::string name, PositionChecker position_checker, PositionTrackerPtr tracker,
            std::optional<int64_t> max_pos_q_size = std::nullopt);
    virtual ~Gesture() = default;
    Gesture(const Gesture&) = delete;
    Gesture& operator=(const Gesture&) = delete;

    // Records the tracker's current position and re-tests it; false ends the activation.
    virtual bool update();

    const std::string& get_name() const { return _name; }
    // The tracker's name, asked at every call.
    std::string get_bodypart_name() const;
    int64_t get_frames_held() const { return _frames_held; }
    int64_t get_frames_stored() const { return static_cast<int64_t>(_positions.size()); }
    // The newest recorded entry (nullptr when the tracker had no position then).
    // Throws IndexError when nothing has been recorded yet.
    PositionPtr get_last_position() const;
    // The last n recorded entries, oldest first (all of them when fewer are stored or n is 0).
    std::vector<PositionPtr> get_last_n_positions(int64_t n) const;
    // Seconds since construction on the monotonic clock.
    double get_time_held() const;

protected:
    // Steps shared by every update rule: count the frame and record the tracker's position.
    void _record_current_position();

    std::string _name;
    PositionChecker _position_checker;
    PositionTrackerPtr _tracker;
    double _time_started;
    std::optional<int64_t> _max_pos_q_size;
    std::deque<PositionPtr> _positions;
    int64_t _frames_held = 0;
};

using GesturePtr = std::shared_ptr<Gesture>;
// Gestures by identity, each once, in the order they were made (which is the order they become
// active in: module, then tracker, then the order the module's gestures were added).
using GestureList = std::vector<GesturePtr>;

// A module's gesture class: makes a gesture from (name, position checker, tracker).
using GestureClass =
    std::function<GesturePtr(const std::string& name, PositionChecker position_checker, PositionTrackerPtr tracker)>;

// The gesture class of T, where T has a constructor T(name, position_checker, tracker).
template <typename T>
GestureClass gesture_class() {
    return [](const std::string& name, PositionChecker position_checker, PositionTrackerPtr tracker) -> GesturePtr {
        return std::make_shared<T>(name, std::move(position_checker), std::move(tracker));
    };
}

// The base gesture class: an unbounded Gesture.
GestureClass base_gesture_class();

}  // namespace vexmoro
