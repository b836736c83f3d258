/*
 * Guards the shared run state with one mutex, held for a single read or write; getters return
 * copies, so callers keep no reference into guarded data.
 */
#include "core/run_context.hpp"

namespace vexmoro {

RunContext::RunContext(Camera* camera) : _camera(camera) {}

std::string RunContext::exercise_set() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _exercise_set;
}

void RunContext::set_exercise_set(const std::string& name) {
    std::lock_guard<std::mutex> lock(_mutex);
    _exercise_set = name;
}

std::string RunContext::mode() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _mode;
}

ModeTraits RunContext::mode_traits() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _mode_traits;
}

void RunContext::publish_mode(const std::string& name) {
    // Worked out before locking, so readers are not held up. Name and traits then change under one
    // lock, though a reader calling mode() and mode_traits() separately may straddle two
    // publications.
    const ModeTraits traits = ModeTraits::of(name);
    std::lock_guard<std::mutex> lock(_mutex);
    _mode = name;
    _mode_traits = traits;
}

std::string RunContext::gaze_direction() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _gaze_direction;
}

void RunContext::set_gaze_direction(const std::string& direction) {
    std::lock_guard<std::mutex> lock(_mutex);
    _gaze_direction = direction;
}

Camera* RunContext::camera() const {
    std::lock_guard<std::mutex> lock(_mutex);
    // The lock covers the pointer, not the use of the camera behind it.
    return _camera;
}

void RunContext::set_camera(Camera* camera) {
    std::lock_guard<std::mutex> lock(_mutex);
    _camera = camera;
}

}  // namespace vexmoro
