#pragma once
// The running system's shared state, with one owner: the control class holds one context and
// hands it to the mode controller, the dispatcher, the events, handlers and modules when it makes
// them. It holds what changes while the system runs and what several parts must agree on: the
// exercise set the body module classifies against, the current mode and its traits (published by
// the mode controller, the mode's one owner), the direction the gaze steering keeps, the recorded
// gestures the person stopped trying out, and the camera. The configuration holds settings only.
// Any thread may read (module workers read every frame) and write.
#include <mutex>
#include <string>

#include "core/mode_traits.hpp"
#include "core/trying_out.hpp"

namespace vexmoro {

class Camera;

class RunContext {
public:
    // The exercise set of the body module's pose classification until an event chooses one.
    static constexpr const char* kDefaultExerciseSet = "no_equipment";

    explicit RunContext(Camera* camera = nullptr);
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    // The exercise set ("no_equipment", "equipment") whose samples and exercises are in use.
    std::string exercise_set() const;
    void set_exercise_set(const std::string& name);

    // The current mode as its owner last published it ("" before the first publication), and the
    // traits of its name.
    std::string mode() const;
    ModeTraits mode_traits() const;
    void publish_mode(const std::string& name);

    // The direction the gaze steering's magnet mode keeps stepping in ("left", "right", "up",
    // "down"; any other text steps nowhere); "" while it is to be chosen from the next gaze.
    std::string gaze_direction() const;
    void set_gaze_direction(const std::string& direction);

    // The recorded gestures being tried out whose trying out the person ended (its own lock).
    TryingOut& trying_out() { return _trying_out; }

    // The camera the system reads its frames from; nullptr when it runs without one (tests).
    Camera* camera() const;
    void set_camera(Camera* camera);

private:
    mutable std::mutex _mutex;
    std::string _exercise_set = kDefaultExerciseSet;
    std::string _mode;
    ModeTraits _mode_traits;
    std::string _gaze_direction;
    Camera* _camera = nullptr;
    TryingOut _trying_out;
};

}  // namespace vexmoro
