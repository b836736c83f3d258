#pragma once
// The whole program in this process, played a scene through a lockstep camera: synthetic input is
// recorded, the preview window has no screen and the console is captured. The data folder (a
// ScopedDataRoot) must be set up before load().
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "body_scene.hpp"
#include "common/clock.hpp"
#include "gesture_event_handlers/pydirect_directx_actions.hpp"
#include "platform/recording_backend.hpp"
#include "support/figure_renderer.hpp"
#include "support/data_root.hpp"
#include "support/null_window.hpp"
#include "tools/camera.hpp"
#include "tools/display_elements/exercise_overlays.hpp"
#include "vexmoro_api.hpp"

namespace vexmoro::testing {

class SceneProgram {
public:
    // `frames`: the first frames of the scene; more can follow with show().
    explicit SceneProgram(std::vector<cv::Mat> frames) : camera(std::make_shared<LockstepCamera>(std::move(frames))) {
        camera->allow(3);  // the camera's start-up check, its first frame and the first frame handed out
        Camera::set_capture_factory(camera);
        backend->cursor = {50, 50};
        VexmoroAPI::set_window_factory([] { return std::make_unique<NullWindow>(); });
    }
    ~SceneProgram() {
        if (capturing_) stop();
    }
    SceneProgram(const SceneProgram&) = delete;
    SceneProgram& operator=(const SceneProgram&) = delete;

    // Loads the package and defines the class; start() follows.
    void load() {
        ::testing::internal::CaptureStdout();
        capturing_ = true;
        load_package();
        VexmoroAPI::define();
    }
    void start() { VexmoroAPI::start(); }

    // One frame of the program per camera frame (a run waits for a new one): the next `count`
    // frames given at the start.
    void run_frames(std::size_t count) {
        for (std::size_t i = 0; i < count && VexmoroAPI::get_state(); ++i) {
            VexmoroAPI::run();
            camera->allow(1);
        }
    }
    // One more frame of the scene, and the program's frame for it.
    void show(const cv::Mat& frame) {
        camera->add(frame);
        camera->allow(1);
        VexmoroAPI::run();
    }

    // Stops the program (its frames go on meanwhile, the last one again) and returns the console.
    std::string stop() {
        if (VexmoroAPI::get_state()) {
            auto stopping = std::async(std::launch::async, [] { VexmoroAPI::stop(); });
            while (stopping.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) VexmoroAPI::run();
            stopping.get();
        }
        pydirect_directx_actions::wait_for_actions();
        std::string console;
        if (capturing_) console = ::testing::internal::GetCapturedStdout();
        capturing_ = false;
        VexmoroAPI::set_window_factory(nullptr);
        Camera::set_capture_factory(nullptr);
        return console;
    }

    std::shared_ptr<LockstepCamera> camera;
    std::shared_ptr<platform::RecordingBackend> backend = std::make_shared<platform::RecordingBackend>();

private:
    platform::ScopedServices services_{platform::make_recording_services(backend)};
    bool capturing_ = false;
};

// A pose sequence of `count` frames (a fixture table) drawn as a figure, with 12 frames of its
// first pose before it and 12 of its last after it.
inline std::vector<cv::Mat> figure_scene(const std::string& fixture, std::size_t count) {
    const std::vector<Pose> poses = read_sequence(std::string(VEXMORO_FIXTURES) + "/body/" + fixture);
    EXPECT_EQ(poses.size(), count) << fixture;
    if (poses.empty()) return {};
    std::vector<Pose> frames(12, poses.front());
    frames.insert(frames.end(), poses.begin(), poses.end());
    frames.insert(frames.end(), 12, poses.back());
    std::vector<cv::Mat> images;
    for (const auto& pose : frames) images.push_back(render_figure(pose));
    return images;
}

// What a body mode made of a played pose sequence: the program ran in `mode` of the shipped data
// folder on camera 0 playing the figure scene of `fixture` (`count` poses) to its end and stopped,
// with the pointer at `pointer` all along.
struct BodySceneRun {
    Value shown;          // the exercise display's counters; none when the display was not shown
    std::string console;
    std::shared_ptr<platform::RecordingBackend> backend;  // the synthetic input it sent
};

inline BodySceneRun play_body_scene(const std::string& fixture, std::size_t count, const std::string& mode,
                                    platform::Point pointer = {50, 50}) {
    const std::vector<cv::Mat> frames = figure_scene(fixture, count);
    EXPECT_FALSE(frames.empty()) << fixture;
    if (frames.empty()) return {};
    ScopedDataRoot root;
    root.set_config("general/camera/camera_nr", 0);
    root.set("mode_controller.json", "current_mode", Value(mode));
    // A camera's 30 frames a second whatever the machine's speed: the body events' timing rules
    // see the scene's own time, also when other work slows the frames down.
    ManualClock clock(1000);
    ScopedClock use_clock(clock);
    SceneProgram program(frames);
    program.backend->cursor = pointer;
    program.load();
    program.start();
    for (std::size_t i = 0; i + 2 < frames.size(); ++i) {
        program.run_frames(1);
        clock.advance(1.0 / 30);
    }
    auto* counters =
        dynamic_cast<ExerciseDisplayElement*>(VexmoroAPI::view()->element("exercise_display_element"));
    BodySceneRun run;
    if (counters) run.shown = counters->_exercise_repeats_dict.deep_copy();
    run.console = program.stop();
    run.backend = program.backend;
    return run;
}

}  // namespace vexmoro::testing
