// The whole program in its exercise mode: the shipped data folder, a camera that plays a person
// doing squats (generated poses drawn as a figure), the real pose tracker, classifier and events.
// The counters on the view must show the squats done.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

#include "platform/recording_backend.hpp"
#include "support/figure_renderer.hpp"
#include "support/data_root.hpp"
#include "support/null_window.hpp"
#include "tools/camera.hpp"
#include "tools/display_elements/exercise_overlays.hpp"
#include "vexmoro_api.hpp"

namespace vexmoro {
namespace {

using namespace std::chrono_literals;

using Pose = std::vector<std::array<float, 3>>;

// A pose table: one row per frame, a name then 33 x, y, z.
std::vector<Pose> read_sequence(const std::string& path) {
    std::vector<Pose> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string v;
        std::getline(fields, v, ',');
        Pose pose(33);
        for (int i = 0; i < 99 && std::getline(fields, v, ','); ++i) pose[i / 3][i % 3] = std::stof(v);
        rows.push_back(pose);
    }
    return rows;
}

// A camera that hands out the next frame only when the test allows it, so the frame loop sees
// every frame however slow the machine is. A read that waits too long goes on anyway, so the
// camera can always be closed.
class LockstepCamera : public CaptureFactory {
public:
    explicit LockstepCamera(std::vector<cv::Mat> frames) : frames_(std::move(frames)) {}
    std::unique_ptr<CaptureDevice> open(int) override { return std::make_unique<Device>(this); }
    void allow(int frames) {
        std::lock_guard<std::mutex> lock(mutex_);
        allowed_ += frames;
        cv_.notify_all();
    }

private:
    struct Device : CaptureDevice {
        explicit Device(LockstepCamera* c) : camera(c) {}
        bool isOpened() const override { return true; }
        bool read(cv::Mat& frame) override {
            std::unique_lock<std::mutex> lock(camera->mutex_);
            camera->cv_.wait_for(lock, 2s, [this] { return camera->next_ < camera->allowed_; });
            if (camera->next_ >= camera->frames_.size()) return false;
            frame = camera->frames_[camera->next_++].clone();
            return true;
        }
        bool set(int, double) override { return true; }
        void release() override {}
        LockstepCamera* camera;
    };
    std::vector<cv::Mat> frames_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::size_t next_ = 0, allowed_ = 0;
};

TEST(BodyProgram, TheExerciseModeCountsSquatsOnTheView) {
    // Four squats, 24 frames each, from tools/pose_samples.py --sequence squat_down --seed 11
    // --repetitions 4 --frames 24; standing frames before and after.
    const std::vector<Pose> squats = read_sequence(std::string(VEXMORO_FIXTURES) + "/body/squat_sequence.csv");
    ASSERT_EQ(squats.size(), 96u);
    std::vector<Pose> frames(12, squats.front());
    frames.insert(frames.end(), squats.begin(), squats.end());
    frames.insert(frames.end(), 12, squats.back());

    std::vector<cv::Mat> images;
    for (const auto& pose : frames) images.push_back(testing::render_figure(pose));

    testing::ScopedDataRoot root;
    root.set_config("general/camera/camera_nr", 0);
    root.set("mode_controller.json", "current_mode", "body_exercise");
    auto camera = std::make_shared<LockstepCamera>(images);
    camera->allow(3);  // the camera's start-up check, its first frame and the first frame handed out
    Camera::set_capture_factory(camera);
    auto backend = std::make_shared<platform::RecordingBackend>();
    platform::ScopedServices services{platform::make_recording_services(backend)};
    VexmoroAPI::set_window_factory([] { return std::make_unique<testing::NullWindow>(); });

    ::testing::internal::CaptureStdout();
    load_package();
    VexmoroAPI::define();
    VexmoroAPI::start();
    // One frame of the program per camera frame (a run waits for a new one).
    for (std::size_t i = 0; i + 2 < frames.size() && VexmoroAPI::get_state(); ++i) {
        VexmoroAPI::run();
        camera->allow(1);
    }
    auto* counters =
        dynamic_cast<ExerciseDisplayElement*>(VexmoroAPI::view()->element("exercise_display_element"));
    const Value shown = counters ? counters->_exercise_repeats_dict.deep_copy() : Value();

    auto stopping = std::async(std::launch::async, [] { VexmoroAPI::stop(); });
    while (stopping.wait_for(0ms) != std::future_status::ready) VexmoroAPI::run();
    stopping.get();
    const std::string console = ::testing::internal::GetCapturedStdout();
    VexmoroAPI::set_window_factory(nullptr);
    Camera::set_capture_factory(nullptr);

    ASSERT_TRUE(shown.is_map()) << console;
    EXPECT_EQ(shown.repr(), "{'squat': 4, 'jumping_jack': 0, 'arm_raise': 0, 'walking': 0}");
    EXPECT_NE(console.find("gesture type:  squat_down_state"), std::string::npos);
}

}  // namespace
}  // namespace vexmoro
