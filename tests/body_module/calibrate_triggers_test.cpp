// The extremity-trigger calibration with a camera that plays a drawn person (or nothing), a window
// that records what it is shown, and a clock that moves half a second at every reading, so each
// countdown takes a few frames. The real window under X: body_calibration_window_test.cpp.
#include "body_module/calibrate_triggers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <opencv2/imgcodecs.hpp>

#include "common/clock.hpp"
#include "common/errors.hpp"
#include "support/figure_renderer.hpp"
#include "support/data_root.hpp"
#include "tools/config.hpp"

namespace vexmoro {
namespace {

using testing::ScopedDataRoot;
namespace fs = std::filesystem;

class SteppingClock : public Clock {
public:
    double now() const override { return t_ += 0.5; }

private:
    mutable double t_ = 1000;
};

struct WindowLog {
    std::vector<cv::Mat> shown;
    std::vector<int> waits;
    int close_after = -1;  // the user closes the window after this many shows
    int destroys = 0;
};

class RecordingWindow : public PreviewWindow {
public:
    explicit RecordingWindow(std::shared_ptr<WindowLog> log) : log_(std::move(log)) {}
    void show(const std::string& name, const cv::Mat& image) override {
        EXPECT_EQ(name, ExtremityTriggerCalibration::kWindowName);
        log_->shown.push_back(image.clone());
    }
    int wait_key(int ms) override {
        log_->waits.push_back(ms);
        return -1;
    }
    bool visible(const std::string&) override {
        return log_->close_after < 0 || static_cast<int>(log_->shown.size()) < log_->close_after;
    }
    void keep_on_top(const std::string&) override {}
    void destroy_all() override { ++log_->destroys; }

private:
    std::shared_ptr<WindowLog> log_;
};

// Plays a folder of frames; remembers whether its device was released.
class Frames : public CaptureFactory {
public:
    explicit Frames(std::string pattern) : files_(std::chrono::microseconds(0)) {
        if (!pattern.empty()) files_.add_source(3, pattern);  // the configured camera
    }
    std::unique_ptr<CaptureDevice> open(int index) override {
        opened.push_back(index);
        return std::make_unique<Watched>(files_.open(index), released);
    }
    std::vector<int> opened;
    std::shared_ptr<bool> released = std::make_shared<bool>(false);

private:
    struct Watched : CaptureDevice {
        Watched(std::unique_ptr<CaptureDevice> d, std::shared_ptr<bool> r) : device(std::move(d)), released(std::move(r)) {}
        bool isOpened() const override { return device->isOpened(); }
        bool read(cv::Mat& frame) override { return device->read(frame); }
        bool set(int p, double v) override { return device->set(p, v); }
        void release() override {
            *released = true;
            device->release();
        }
        std::unique_ptr<CaptureDevice> device;
        std::shared_ptr<bool> released;
    };
    VideoFileCaptureFactory files_;
};

std::vector<std::array<float, 3>> first_pose(const std::string& file) {
    std::ifstream in(std::string(VEXMORO_FIXTURES) + "/body/" + file);
    std::string line, v;
    std::getline(in, line);
    std::stringstream fields(line);
    std::getline(fields, v, ',');
    std::vector<std::array<float, 3>> pose(33);
    for (int i = 0; i < 99 && std::getline(fields, v, ','); ++i) pose[i / 3][i % 3] = std::stof(v);
    return pose;
}

class CalibrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        pose = first_pose("squat_sequence.csv");  // standing
        dir = fs::temp_directory_path() / ("vexmoro_calibration_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        root.set_config("general/camera/camera_nr", 3);
        root.set_config("body_gestures/extremity_triggers",
                        Value::map({{"hand", trigger("right_wrist_extremity")}, {"head", trigger("nose_extremity")},
                                    {"foot", trigger("left_ankle_extremity")}}));
    }
    void TearDown() override { fs::remove_all(dir); }
    static Value trigger(const char* landmark) {
        return Value::map({{"landmark", landmark}, {"coordinates", Value::list({1, 1})}, {"activated", true},
                           {"action", "key_press"}, {"key", "a"}});
    }
    // `count` frames: the person, or an empty room.
    std::string frames(int count, bool person = true) {
        const cv::Mat image = person ? testing::render_figure(pose) : cv::Mat(480, 640, CV_8UC3, cv::Scalar(180, 190, 200));
        for (int i = 0; i < count; ++i) cv::imwrite((dir / cv::format("f_%03d.png", i)).string(), image);
        return (dir / "f_%03d.png").string();
    }
    // Where the tracker sees a landmark of the drawn person in the mirrored frame (pixels).
    cv::Point2f mirrored(int index) const { return {640 - pose[index][0], pose[index][1]}; }

    std::string run(const std::shared_ptr<Frames>& camera, const std::vector<std::string>& triggers) {
        ValueList names;
        for (const auto& t : triggers) names.emplace_back(t);
        ::testing::internal::CaptureStdout();
        {
            ExtremityTriggerCalibration calibration(camera, std::make_unique<RecordingWindow>(window));
            calibration.set_selected_triggers(Value::list(names));
            result = calibration.calibrate();
        }
        return ::testing::internal::GetCapturedStdout();
    }
    Value stored(const std::string& name) {
        return root.read_json("config.json")["body_gestures"]["extremity_triggers"][name]["coordinates"];
    }

    ScopedDataRoot root;
    SteppingClock clock;
    ScopedClock scoped{clock};
    std::shared_ptr<WindowLog> window = std::make_shared<WindowLog>();
    std::vector<std::array<float, 3>> pose;
    fs::path dir;
    CalibrationResult result;  // of the last run
};

}  // namespace

TEST_F(CalibrationTest, PlacesLimbAndHeadTriggersWhereThePersonIs) {
    auto camera = std::make_shared<Frames>(frames(80));
    const std::string out = run(camera, {"hand", "head", "hand"});
    EXPECT_EQ(camera->opened, std::vector<int>{3}) << "the configured camera";
    EXPECT_TRUE(*camera->released);
    EXPECT_EQ(out, "");

    // "Right Wrist" is the tracker's index 15 on the mirrored frame: the drawn person's index 16.
    const Value hand = stored("hand"), head = stored("head");
    ASSERT_EQ(hand.size(), 2u);
    EXPECT_TRUE(hand[0].is_int());
    EXPECT_NEAR(hand[0].as_float(), mirrored(16).x, 12);
    EXPECT_NEAR(hand[1].as_float(), mirrored(16).y, 12);
    // The head never moved: its trigger is where it rested.
    EXPECT_NEAR(head[0].as_float(), mirrored(0).x, 12);
    EXPECT_NEAR(head[1].as_float(), mirrored(0).y, 12);
    EXPECT_EQ(stored("foot"), Value::list({1, 1})) << "not selected, not changed";
    EXPECT_EQ(Config::getinstance().get_data("body_gestures/extremity_triggers/hand/coordinates"), hand);
    // What it hands back is what it stored, each trigger once.
    EXPECT_TRUE(result.stored);
    EXPECT_EQ(result.measured, (std::vector<std::pair<std::string, Value>>{
                                   {"body_gestures/extremity_triggers/hand/coordinates", hand},
                                   {"body_gestures/extremity_triggers/head/coordinates", head}}));

    // Four stages, countdown frames at 125 ms and end-of-stage frames at 2 s, then the end screen.
    int long_waits = 0;
    for (int ms : window->waits) long_waits += ms == 2000;
    EXPECT_EQ(long_waits, 4 + 1);
    const cv::Mat& end = window->shown.back();
    EXPECT_EQ(end.type(), CV_8UC1);
    EXPECT_EQ(end.size(), cv::Size(640, 480));
    EXPECT_GT(cv::countNonZero(end), 500) << "white text on black";
    EXPECT_EQ(window->destroys, 1);
    // The last end-of-stage frame marks both placed triggers with red discs.
    const cv::Mat& last_stage = window->shown[window->shown.size() - 2];
    const cv::Vec3b disc = last_stage.at<cv::Vec3b>(static_cast<int>(hand[1].as_int()), static_cast<int>(hand[0].as_int()));
    EXPECT_EQ(disc, cv::Vec3b(0, 0, 255));
}

TEST_F(CalibrationTest, ACameraThatNeverDeliversIsAFailureAndNothingIsSaved) {
    const std::string before = root.read_file("config.json");
    auto camera = std::make_shared<Frames>("");
    ::testing::internal::CaptureStderr();
    const std::string out = run(camera, {"hand"});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Calibration failed: camera 3 delivered no image.\n");
    EXPECT_EQ(out, "Cannot grab frame, camera may not be functioning.\n");
    EXPECT_TRUE(*camera->released);
    EXPECT_EQ(root.read_file("config.json"), before);
    EXPECT_FALSE(result.stored);
    EXPECT_TRUE(result.measured.empty());
    ASSERT_EQ(window->shown.size(), 1u) << "only the end screen";
}

TEST_F(CalibrationTest, EndingEarlyKeepsTheTriggersOfCompletedStages) {
    // Closed by the user during the last stage: the trigger of the stage before is saved.
    auto camera = std::make_shared<Frames>(frames(80));
    window->close_after = 30;  // nine shows a stage: closed in the third (foot) stage
    const std::string out = run(camera, {"hand", "foot"});
    EXPECT_NE(out.find("Cannot grab frame, camera may not be functioning."), std::string::npos);
    EXPECT_NE(stored("hand"), Value::list({1, 1}));
    EXPECT_EQ(stored("foot"), Value::list({1, 1}));
    EXPECT_TRUE(*camera->released);
    EXPECT_GE(window->destroys, 2) << "closed, then the end screen's own close";

    // Nobody in front of the camera: the first stage ends it, with the end screen and a save.
    window = std::make_shared<WindowLog>();
    root.set_config("body_gestures/extremity_triggers/hand/coordinates", Value::list({7, 7}));
    Config::getinstance().get_editor().update("modules/body/mode", Value("equipment"));  // unsaved elsewhere
    auto empty_room = std::make_shared<Frames>(frames(80, false));
    EXPECT_EQ(run(empty_room, {"hand"}), "");
    EXPECT_EQ(stored("hand"), Value::list({7, 7}));
    EXPECT_EQ(root.read_json("config.json")["modules"]["body"]["mode"], Value("equipment"));
    ASSERT_GE(window->shown.size(), 2u);
}

TEST_F(CalibrationTest, BadSelectionsFailBeforeAnyWindowAndChangeNothing) {
    root.set_config("body_gestures/extremity_triggers/foot/landmark", "left_knee");
    struct Case {
        std::vector<std::string> triggers;
        std::string message;
    } cases[] = {
        {{"hand", "fly"}, root.file("config.json") + ": body_gestures/extremity_triggers/fly/landmark: JSON path does not exist"},
        {{"foot"}, "'left_knee'"},
    };
    for (const auto& c : cases) {
        auto camera = std::make_shared<Frames>(frames(5));
        try {
            run(camera, c.triggers);
            ADD_FAILURE();
        } catch (const KeyError& e) {
            ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_TRUE(*camera->released);
    }
    EXPECT_TRUE(window->shown.empty());

    // A placed trigger without coordinates: nothing is changed, other unsaved changes survive.
    root.erase("config.json", "body_gestures/extremity_triggers/hand/coordinates");
    Config::getinstance().get_editor().update("modules/body/mode", Value("equipment"));
    auto camera = std::make_shared<Frames>(frames(80));
    EXPECT_THROW(run(camera, {"head", "hand"}), KeyError);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(*camera->released);
    EXPECT_EQ(Config::getinstance().get_data("modules/body/mode"), Value("equipment"));
    EXPECT_EQ(Config::getinstance().get_data("body_gestures/extremity_triggers/head/coordinates"), Value::list({1, 1}));
}

}  // namespace vexmoro
