// The control class driven directly: start, frames, keys, stop, calibration and host requests,
// with a camera that plays still images and a preview window without a screen; and a gaze mode
// whose calibration is cancelled or whose eye networks are missing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <span>
#include <thread>

#include <opencv2/imgcodecs.hpp>

#include "control/wiring_fixture.hpp"
#include "tools/camera_sources.hpp"
#include "core/model.hpp"
#include "core/raw_data.hpp"
#include "eye_module/eye_calibration.hpp"
#include "eye_module/eye_gesture.hpp"
#include "eye_module/eye_module.hpp"
#include "eye_module/eye_position.hpp"
#include "common/json.hpp"
#include "gesture_event_handlers/customize_gesture_notification.hpp"
#include "gesture_event_handlers/pydirect_directx_actions.hpp"
#include "gesture_events/event_registry.hpp"
#include "gesture_events/eye_mode_2.hpp"
#include "mode_controller.hpp"
#include "platform/recording_backend.hpp"
#include "platform/unavailable_backend.hpp"
#include "tools/camera.hpp"
#include "tools/config.hpp"
#include "tools/display_elements/camera_notices.hpp"
#include "tools/json_editors/config_editor.hpp"
#include "tools/json_editors/event_editor.hpp"
#include "tools/json_editors/gesture_editor.hpp"
#include "tools/json_editors/mode_editor.hpp"
#include "vexmoro_api.hpp"

using namespace vexmoro;
using namespace vexmoro::testing;
using namespace std::chrono_literals;

namespace {

// Frames for the camera, made once per process and kept until it ends.
std::string frame_pattern() {
    static const std::string pattern = [] {
        auto dir = std::filesystem::temp_directory_path() / ("vexmoro_api_frames_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        for (int i = 0; i < 400; ++i) {
            cv::Mat frame(48, 64, CV_8UC3, cv::Scalar(i % 256, 80, 160));
            cv::imwrite((dir / cv::format("frame_%03d.png", i)).string(), frame);
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                            ("vexmoro_api_frames_" + std::to_string(::getpid())),
                                        ec);
        });
        return (dir / "frame_%03d.png").string();
    }();
    return pattern;
}

class VexmoroAPITest : public WiringTest {
protected:
    void SetUp() override {
        WiringTest::SetUp();
        root_->set_config("general/camera/camera_nr", 0);
        load_mode_controller_settings(true);
        auto factory = std::make_shared<VideoFileCaptureFactory>(std::chrono::milliseconds(2));
        factory->add_source(0, frame_pattern());
        factory->add_source(1, frame_pattern());
        Camera::set_capture_factory(factory);
        VexmoroAPI::set_window_factory([this] { return std::make_unique<FakeWindow>(window_); });
        VexmoroAPI::define();
    }
    void TearDown() override {
        if (VexmoroAPI::get_state()) stop_while_running();
        VexmoroAPI::set_window_factory(nullptr);
    }

    // Calls stop on another thread while this one keeps running frames, as a host would.
    void stop_while_running() {
        serve([] { VexmoroAPI::stop(); });
    }

    // Runs `run` on this thread until `request` (made on another thread) returns.
    template <class F>
    void serve(F request) {
        auto pending = std::async(std::launch::async, request);
        while (pending.wait_for(0ms) != std::future_status::ready) {
            try {
                VexmoroAPI::run();
            } catch (...) {
            }
        }
        pending.get();
    }

    // The stop sequence ran: every part closed and let go, the window destroyed and, as closing the
    // mode controller does, every event switched out.
    void expect_stopped() {
        EXPECT_FALSE(VexmoroAPI::get_state());
        EXPECT_EQ(VexmoroAPI::view(), nullptr);
        EXPECT_EQ(VexmoroAPI::mode_controller(), nullptr);
        EXPECT_EQ(VexmoroAPI::model(), nullptr);
        EXPECT_GE(window_->destroyed, 1);
        EXPECT_TRUE(FakeEventType::live_labels().empty());
    }

    std::shared_ptr<platform::RecordingBackend> backend_ = std::make_shared<platform::RecordingBackend>();
    platform::ScopedServices services_{platform::make_recording_services(backend_)};
};

template <class E>
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "<no error>";
}

TEST_F(VexmoroAPITest, StartsRunsFramesAndStopsOnRequest) {
    EXPECT_FALSE(VexmoroAPI::get_state());
    EXPECT_EQ(error_of<RuntimeError>(VexmoroAPI::stop), "VX is not running");
    VexmoroAPI::run();  // stopped, nothing pending: nothing happens
    EXPECT_EQ(window_->shown, 0);

    VexmoroAPI::start();
    EXPECT_TRUE(VexmoroAPI::get_state());
    EXPECT_EQ(FakeEventType::live_labels(), (std::vector<std::string>{"a", "shared"}));
    EXPECT_EQ(error_of<RuntimeError>(VexmoroAPI::start), "VX already running");
    for (int i = 0; i < 3; ++i) VexmoroAPI::run();
    EXPECT_EQ(window_->shown, 3);
    // A notice, as a gesture being tried out shows it, goes with the stop.
    platform::notices().show({"Trying out", "OK", {"OK"}}, [](std::size_t) {});

    stop_while_running();
    expect_stopped();
    EXPECT_FALSE(backend_->notice_answer);
}

// An event that releases a key as it is switched out sends it on a thread of its own: the stop is
// done only once that key-up went out, so a process that exits next does not lose it.
TEST_F(VexmoroAPITest, TheStopWaitsForTheKeyUpsOfTheEventsItEnds) {
    // Each input takes a while, as on a busy display.
    class SlowInput : public platform::RecordingInput {
    public:
        using RecordingInput::RecordingInput;
        unsigned send_input(std::span<const platform::InputRecord> records) override {
            std::this_thread::sleep_for(300ms);
            return RecordingInput::send_input(records);
        }
    };
    platform::Services services = platform::make_recording_services(backend_);
    services.input = std::make_shared<SlowInput>(backend_);
    platform::ScopedServices slow(services);
    backend_->cursor = {50, 50};
    VexmoroAPI::start();
    VexmoroAPI::run();
    for (const auto& event : FakeEventType::live())
        event->on_deactivate = [] { pydirect_directx_actions::Keyboard().key_up("w"); };

    stop_while_running();
    int key_ups = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(backend_->mutex);
        for (const auto& r : backend_->inputs)
            if (r.type == platform::INPUT_KEYBOARD && r.ki.wScan == 17 && (r.ki.dwFlags & platform::KEYEVENTF_KEYUP))
                ++key_ups;
    }
    EXPECT_EQ(key_ups, 2) << "one per live event";
    expect_stopped();
}

TEST_F(VexmoroAPITest, ASecondStartAfterStopRunsOnFreshFrames) {
    VexmoroAPI::start();
    VexmoroAPI::run();
    stop_while_running();
    VexmoroAPI::start();
    window_->first_pixels.clear();
    auto done = std::async(std::launch::async, [] {
        for (int i = 0; i < 3; ++i) VexmoroAPI::run();
    });
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready) << "no frames after the second start";
    done.get();
    // Each frame is a new one from the camera, not the last frame before the stop again.
    ASSERT_EQ(window_->first_pixels.size(), 3u);
    EXPECT_NE(window_->first_pixels[0], window_->first_pixels[1]);
    EXPECT_NE(window_->first_pixels[1], window_->first_pixels[2]);
    stop_while_running();
}

TEST_F(VexmoroAPITest, KeysStartCameraChoiceAndOpenHelp) {
    const std::string help = root_->root() + "/help.txt";
    std::ofstream(help) << "help\n";
    VexmoroAPI::start();
    auto notice = [] {
        auto* e = dynamic_cast<ChangeCameraElement*>(VexmoroAPI::view()->element("change_camera_element"));
        return e && e->_display.truthy();
    };
    // "." turns the notice on and the camera switch of that frame sees no key; "?" opens the
    // help and leaves the notice on; a digit naming the current camera leaves it on; "." ends it.
    window_->keys = {'.', '?', '0', -1, '.', -1};
    VexmoroAPI::run();
    VexmoroAPI::run();
    EXPECT_TRUE(notice());
    EXPECT_EQ(backend_->opened, std::vector<std::string>{help});
    VexmoroAPI::run();
    VexmoroAPI::run();
    EXPECT_TRUE(notice());
    VexmoroAPI::run();
    VexmoroAPI::run();
    EXPECT_FALSE(notice());
    EXPECT_EQ(Config::getinstance().get_data("general/camera/camera_nr"), Value(0));

    // Without the help file, "?" is one line and the frames go on.
    std::filesystem::remove(help);
    window_->keys = {'?', -1};
    ::testing::internal::CaptureStderr();
    EXPECT_NO_THROW(VexmoroAPI::run());
    EXPECT_NO_THROW(VexmoroAPI::run());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Cannot open the help: there is no help.txt in the working folder or at " + help +
                  "; put the help.txt that comes with Vexmoro there\n");
    EXPECT_EQ(backend_->opened.size(), 1u);
    EXPECT_TRUE(VexmoroAPI::get_state());
}

TEST_F(VexmoroAPITest, ADigitWhileChoosingSwitchesToThatCamera) {
    VexmoroAPI::start();
    window_->keys = {'.', '1', -1};
    for (int i = 0; i < 3; ++i) VexmoroAPI::run();
    EXPECT_EQ(Camera::getinstance().state().camera_nr, 1);
    auto* notice = dynamic_cast<ChangeCameraElement*>(VexmoroAPI::view()->element("change_camera_element"));
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->_display.truthy());
    EXPECT_EQ(notice->_current_camera, std::optional<std::string>("1"));
}

TEST_F(VexmoroAPITest, WithAFailedCameraEveryKeyGoesToTheCameraSwitch) {
    // Only camera 1 exists; the configured camera 0 fails at start-up.
    auto factory = std::make_shared<VideoFileCaptureFactory>(std::chrono::milliseconds(2));
    factory->add_source(1, frame_pattern());
    Camera::set_capture_factory(factory);
    VexmoroAPI::start();
    if (Camera::getinstance().state().pass) GTEST_SKIP() << "the camera was made by an earlier test";
    window_->keys = {'1'};
    VexmoroAPI::run();
    EXPECT_EQ(Camera::getinstance().state().camera_nr, 1);
    EXPECT_TRUE(Camera::getinstance().state().pass);
}

// Once the camera delivers nothing new (its file ran out, so its last picture repeats), the modules
// no longer look at the frames, and the repeated picture is shown once: the window keeps it until
// something changes (here nothing does, and the view's clock stands still).
TEST_F(VexmoroAPITest, ModulesRunOnlyOnFramesTheCameraDelivered) {
    TempDir dir;
    auto factory = std::make_shared<VideoFileCaptureFactory>(std::chrono::milliseconds(40));
    factory->add_source(0, write_png_sequence(dir, "short", 6));
    Camera::set_capture_factory(factory);
    VexmoroAPI::start();
    if (Camera::getinstance().state().camera_nr != 0 || !Camera::getinstance().state().pass)
        GTEST_SKIP() << "the camera was made by an earlier test";
    VexmoroAPI::view()->clock = [] { return 0.0; };
    for (int i = 0; i < 12; ++i) VexmoroAPI::run();
    EXPECT_EQ(window_->shown, 5);
    // Frames 0 and 1 go to the camera's start-up; 2 to 5 are the only new ones.
    EXPECT_EQ(*modules_.counts["head"]->frames, 4);
}

// Voice commands do not come through the camera: with a speech gesture in the mode, the speech
// module runs in every frame, delivered or not; the camera's modules only on delivered frames.
TEST_F(VexmoroAPITest, WithASpeechModuleTheModelRunsInEveryFrame) {
    root_->write_file("gestures.json", R"({"head": {"smile": {"smiling": true}}, "speech": {"hello": {"hello": true}}})");
    root_->write_file("events.json", R"({"event_a": {"type": "FakeEvent", "args": {"label": "a", "gestures": ["smile"]},
        "triggers": {}, "bodypart_names_to_type": {"head": "part"}},
        "spoken": {"type": "FakeEvent", "args": {"label": "s", "gestures": ["hello"]},
        "triggers": {}, "bodypart_names_to_type": {"speech": "part"}}})");
    root_->set("mode_controller.json", "modes/mode_a", Value::list({Value("event_a"), Value("spoken")}));
    TempDir dir;
    auto factory = std::make_shared<VideoFileCaptureFactory>(std::chrono::milliseconds(40));
    factory->add_source(0, write_png_sequence(dir, "short", 6));
    Camera::set_capture_factory(factory);
    VexmoroAPI::start();
    if (Camera::getinstance().state().camera_nr != 0 || !Camera::getinstance().state().pass)
        GTEST_SKIP() << "the camera was made by an earlier test";
    for (int i = 0; i < 12; ++i) VexmoroAPI::run();
    EXPECT_EQ(*modules_.counts["speech"]->frames, 12);
    EXPECT_EQ(*modules_.counts["head"]->frames, 4);
}

TEST_F(VexmoroAPITest, ClosingTheWindowStopsTheSystem) {
    VexmoroAPI::start();
    window_->visible = false;
    ::testing::internal::CaptureStdout();
    VexmoroAPI::run();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("closing\n"), std::string::npos) << out;
    EXPECT_FALSE(VexmoroAPI::get_state());
    EXPECT_TRUE(FakeEventType::live_labels().empty());
}

TEST_F(VexmoroAPITest, AFailingFrameLeavesTheSystemRunning) {
    VexmoroAPI::start();
    VexmoroAPI::change_mode(Value("no_such_mode"));
    EXPECT_THROW(VexmoroAPI::run(), KeyError);
    EXPECT_TRUE(VexmoroAPI::get_state());
    // The lock is free and the unknown mode is not tried again.
    VexmoroAPI::run();
    EXPECT_EQ(VexmoroAPI::mode_controller()->current_mode(), "mode_a");
}

TEST_F(VexmoroAPITest, ModeChangesFromTheHostApplyAtTheNextFrame) {
    EXPECT_EQ(error_of<RuntimeError>([] { VexmoroAPI::change_mode(); }), "Can't change mode. VX not running");
    VexmoroAPI::start();
    VexmoroAPI::change_mode();
    EXPECT_EQ(VexmoroAPI::mode_controller()->current_mode(), "mode_a");
    VexmoroAPI::run();
    EXPECT_EQ(VexmoroAPI::mode_controller()->current_mode(), "mode_b");
    EXPECT_EQ(FakeEventType::live_labels(), (std::vector<std::string>{"b", "shared"}));

    // The class's own mode editor, read at load, hands out the mode the system stored since.
    EXPECT_EQ(VexmoroAPI::get_mode_editor().get_data("current_mode"), Value("mode_b"));
    VexmoroAPI::get_mode_editor().save();
    EXPECT_EQ(root_->read_json("mode_controller.json")["current_mode"], Value("mode_b"));
}

TEST_F(VexmoroAPITest, TheClassModeEditorTakesOverEachStoredModeOnce) {
    VexmoroAPI::start();
    VexmoroAPI::change_mode(Value("mode_b"));
    VexmoroAPI::run();
    // A mode the host sets for the next start after the system stored one is what its save writes.
    VexmoroAPI::get_mode_editor().update("current_mode", Value("mode_c"));
    VexmoroAPI::get_mode_editor().save();
    EXPECT_EQ(root_->read_json("mode_controller.json")["current_mode"], Value("mode_c"));

    // A later store by the system is taken over again.
    VexmoroAPI::change_mode(Value("mode_a"));
    VexmoroAPI::run();
    VexmoroAPI::get_mode_editor().save();
    EXPECT_EQ(root_->read_json("mode_controller.json")["current_mode"], Value("mode_a"));
}

TEST_F(VexmoroAPITest, CalibrationRequestsAreCarriedOutByTheFrameLoop) {
    // The requester gets what the calibration measured and stored.
    modules_.counts["head"]->calibration_result = {{{"modules/head/x", Value(0.5)}}, true};
    CalibrationResult result;
    serve([&] { result = VexmoroAPI::calibrate_module("head", Value("depth")); });
    EXPECT_EQ(modules_.counts["head"]->calibrations, std::vector<Value>{Value("depth")});
    EXPECT_TRUE(result.stored);
    ASSERT_EQ(result.measured.size(), 1u);
    EXPECT_EQ(result.measured[0], std::make_pair(std::string("modules/head/x"), Value(0.5)));
    EXPECT_EQ(window_->shown, 0);

    // A failing calibration reaches its requester, and neither it nor a later stop hangs.
    modules_.counts["body"]->calibration_fails_with = "no body in view";
    std::string requester_error;
    serve([&] { requester_error = error_of<RuntimeError>([] { VexmoroAPI::calibrate_module("body"); }); });
    EXPECT_EQ(requester_error, "no body in view");
    std::string unknown_error;
    serve([&] { unknown_error = error_of<KeyError>([] { VexmoroAPI::calibrate_module("tail"); }); });
    EXPECT_EQ(unknown_error, "'tail'");

    VexmoroAPI::start();
    EXPECT_EQ(error_of<RuntimeError>([] { VexmoroAPI::calibrate_module("head"); }),
              "Can't calibrate. VX already running");
    VexmoroAPI::run();
    stop_while_running();
    EXPECT_FALSE(VexmoroAPI::get_state());
}

TEST_F(VexmoroAPITest, ModulesArePreparedOnceAndOnlyWhileStopped) {
    VexmoroAPI::init_modules({"head", "hand"});
    VexmoroAPI::init_modules({"head"});
    EXPECT_EQ(modules_.counts["head"]->prepared, 1);
    EXPECT_EQ(modules_.counts["hand"]->prepared, 1);
    EXPECT_THROW(VexmoroAPI::init_modules({"tail"}), KeyError);
    VexmoroAPI::start();
    EXPECT_EQ(error_of<RuntimeError>([] { VexmoroAPI::init_modules({"head"}); }),
              "Can't pre initialize modules. VX already running");
    // Constructing the module for the running mode did not prepare it again.
    EXPECT_EQ(modules_.counts["head"]->prepared, 1);
}

TEST_F(VexmoroAPITest, AHiddenViewShowsNothingUntilShown) {
    VexmoroAPI::hide_view();
    VexmoroAPI::start();
    window_->keys = {'?'};
    VexmoroAPI::run();
    EXPECT_EQ(window_->shown, 0);
    EXPECT_TRUE(backend_->opened.empty());
    VexmoroAPI::show_view();
    VexmoroAPI::run();
    EXPECT_EQ(window_->shown, 1);
}

TEST_F(VexmoroAPITest, AFailedStartLeavesNothingOpenAndCanBeRetried) {
    root_->set("mode_controller.json", "current_mode", Value("gone"));
    EXPECT_THROW(VexmoroAPI::start(), KeyError);
    EXPECT_FALSE(VexmoroAPI::get_state());
    EXPECT_EQ(VexmoroAPI::view(), nullptr);
    EXPECT_EQ(VexmoroAPI::model(), nullptr);
    EXPECT_GE(window_->destroyed, 1);
    EXPECT_EQ(error_of<RuntimeError>(VexmoroAPI::stop), "VX is not running");

    root_->set("mode_controller.json", "current_mode", Value("mode_a"));
    VexmoroAPI::start();
    VexmoroAPI::run();
    EXPECT_EQ(window_->shown, 1);
}

TEST_F(VexmoroAPITest, EditorGettersHandOutTheClassObjects) {
    ModeEditor* modes = &VexmoroAPI::get_mode_editor();
    GestureEditor* gestures = &VexmoroAPI::get_gestures_editor();
    EventEditor* events = &VexmoroAPI::get_events_editor();
    EXPECT_EQ(&VexmoroAPI::get_config_editor(), &Config::getinstance().get_editor());
    // Raw JSON values, not primitive records.
    EXPECT_EQ(gestures->get_all_data()["head"]["smile"]["smiling"], Value(true));
    VexmoroAPI::start();
    EXPECT_EQ(&VexmoroAPI::get_mode_editor(), modes);
    EXPECT_EQ(&VexmoroAPI::get_gestures_editor(), gestures);
    EXPECT_EQ(&VexmoroAPI::get_events_editor(), events);
}

TEST_F(VexmoroAPITest, RecordingNeedsEveryKey) {
    Value params(ValueMap{{"file_path", Value("x.mp4")}, {"name", Value("wave")}, {"tag", Value("wave")},
                          {"hand", Value("Right")}, {"event", Value("left_click")}, {"focus", Value("index_tip")},
                          {"angle", Value("False")}});
    EXPECT_EQ(error_of<KeyError>([&] { VexmoroAPI::record_gesture(params); }), "'event_type'");
}

}  // namespace

namespace {

// The shipped data folder with the real events, handlers and modules: every mode switches in.
class ShippedDataTest : public ::testing::Test {
protected:
    ScopedDataRoot root_;
    std::shared_ptr<platform::RecordingBackend> backend_ = std::make_shared<platform::RecordingBackend>();
    platform::ScopedServices services_{platform::make_recording_services(backend_)};
    std::shared_ptr<FakeWindow::Script> window_ = std::make_shared<FakeWindow::Script>();
};

TEST_F(ShippedDataTest, EveryModeSwitchesInAndTheSystemStops) {
    load_mode_controller_settings(true);
    auto factory = std::make_shared<VideoFileCaptureFactory>(std::chrono::milliseconds(2));
    factory->add_source(0, frame_pattern());
    Camera::set_capture_factory(factory);
    VexmoroAPI::set_window_factory([this] { return std::make_unique<FakeWindow>(window_); });

    const Value modes = root_.read_json("mode_controller.json");
    VexmoroAPI::start();
    VexmoroAPI::run();
    for (const auto& [mode, events] : modes["modes"].as_map()) {
        SCOPED_TRACE(mode);
        VexmoroAPI::change_mode(Value(mode));
        VexmoroAPI::run();
        EXPECT_EQ(VexmoroAPI::mode_controller()->current_mode(), mode);
        VexmoroAPI::run();
    }
    auto stopping = std::async(std::launch::async, [] { VexmoroAPI::stop(); });
    while (stopping.wait_for(0ms) != std::future_status::ready) VexmoroAPI::run();
    stopping.get();
    EXPECT_FALSE(VexmoroAPI::get_state());
    // Stopping released whatever the pointer events held.
    EXPECT_TRUE(backend_->key_states.empty() || std::all_of(backend_->key_states.begin(), backend_->key_states.end(),
                                                           [](const auto& k) { return k.second == 0; }));
}

// Without /dev/uinput the hand joystick mode cannot be had: asking for it leaves the system running
// in the mode it was in, and a start in it (stored while a controller was there) starts in the mode
// after it.
TEST_F(ShippedDataTest, WithoutAGameControllerTheJoystickModeIsRefusedAndTheSystemRunsOn) {
    platform::Services services = platform::make_recording_services(backend_);
    services.game_controller = std::make_shared<platform::UnavailableGameControllerBus>();
    platform::ScopedServices without_controller(std::move(services));
    load_mode_controller_settings(true);
    auto factory = std::make_shared<VideoFileCaptureFactory>(std::chrono::milliseconds(2));
    factory->add_source(0, frame_pattern());
    Camera::set_capture_factory(factory);
    VexmoroAPI::set_window_factory([this] { return std::make_unique<FakeWindow>(window_); });
    auto stop = [] {
        auto stopping = std::async(std::launch::async, [] { VexmoroAPI::stop(); });
        while (stopping.wait_for(0ms) != std::future_status::ready) VexmoroAPI::run();
        stopping.get();
    };

    VexmoroAPI::start();
    VexmoroAPI::run();
    const std::string start_mode = VexmoroAPI::mode_controller()->current_mode();
    ::testing::internal::CaptureStderr();
    VexmoroAPI::change_mode(Value("joystick"));
    EXPECT_NO_THROW(VexmoroAPI::run());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("The mode joystick cannot be used: no game controller can be made here"), std::string::npos)
        << err;
    EXPECT_TRUE(VexmoroAPI::get_state());
    EXPECT_EQ(VexmoroAPI::mode_controller()->current_mode(), start_mode);
    // The shipped joypad setting is off: the next mode after the hand keyboard passes over it.
    VexmoroAPI::change_mode(Value("hand_keyboard"));
    VexmoroAPI::run();
    VexmoroAPI::change_mode();
    VexmoroAPI::run();
    EXPECT_EQ(VexmoroAPI::mode_controller()->current_mode(), "hand_mouse");
    stop();

    root_.set("mode_controller.json", "current_mode", Value("joystick"));
    ::testing::internal::CaptureStdout();
    VexmoroAPI::start();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(VexmoroAPI::mode_controller()->current_mode(), "hand_mouse");
    VexmoroAPI::run();
    stop();
}

}  // namespace

namespace {

TEST_F(VexmoroAPITest, AStopRequestDoesNotHangWhenTheWindowClosedFirst) {
    VexmoroAPI::start();
    // The host asks to stop; before a frame carries it out, the user closes the window.
    auto stopping = std::async(std::launch::async, [] { VexmoroAPI::stop(); });
    window_->visible = false;
    while (VexmoroAPI::get_state()) {
        try {
            VexmoroAPI::run();
        } catch (...) {
        }
    }
    EXPECT_EQ(stopping.wait_for(5s), std::future_status::ready);
}

}  // namespace

namespace {

// A mode that steers the cursor by gaze beside a head gesture, with the eye module given by the test.
class EyeModeTest : public VexmoroAPITest {
protected:
    void SetUp() override {
        VexmoroAPITest::SetUp();
        root_->write_file("gestures.json", R"({"head": {"smile": {"smiling": true}},
            "eye": {"gaze_nose3d_gesture": {"gaze": true, "nose3d": true}}})");
        root_->write_file("events.json", R"({"event_a": {"type": "FakeEvent", "args": {"label": "a", "gestures": ["smile"]},
            "triggers": {}, "bodypart_names_to_type": {"head": "part"}},
            "steer": {"type": "EyeMode2Event", "args": {}, "triggers": {}, "bodypart_names_to_type": {"eye": "eye"}}})");
        root_->set("mode_controller.json", "modes/mode_a", Value::list({Value("event_a"), Value("steer")}));
        root_->set_config("handlers/eye_cal_switch/enable", false);
    }
};

// Finds a face in every frame, looking at the screen from half a metre.
class FaceInEveryFrame : public LandmarkDetector {
public:
    void get_raw_data(RawData& raw, const cv::Mat&) override {
        raw.add_landmark("eye", "headBox_tl", {200, 100});
        raw.add_landmark("eye", "headBox_br", {400, 300});
        raw.add_landmark("eye", "eye_gaze", {0, -0.25, -1});
        raw.add_landmark("eye", "nose3D", {-50, 0, 0});
    }
};

TEST_F(EyeModeTest, ACancelledCalibrationStopsTheSystemTheNormalWay) {
    ModuleClass eye;
    eye._position_class = position_class<EyePosition>();
    eye._gesture_class = gesture_class<EyeGesture>();
    eye._landmark_detector_class = [] { return std::make_unique<FaceInEveryFrame>(); };
    eye._tracker_names = {"eye"};
    eye._create = [&eye](RunContext&) { return std::make_shared<Module>(eye); };
    ScopedModuleClasses face({{"eye", [&eye]() -> ModuleClass& { return eye; }}});
    // The calibration's window is closed by the user while the instructions are up.
    auto calibration_window = std::make_shared<FakeWindow::Script>();
    calibration_window->visible = false;
    double now = 0;
    ScopedEyeCalibration closed([&](const GesturePtr& gesture) {
        HeadCalibrator::Seams seams;
        seams.read_frame = [] { return cv::Mat(480, 640, CV_8UC3, cv::Scalar(0, 0, 0)); };
        seams.window = std::make_shared<FakeWindow>(calibration_window);
        seams.beep = [](int, int) {};
        seams.clock = [&now] { return now += 0.25; };
        seams.eye_position = [](const cv::Mat&) { return PositionPtr(); };
        HeadCalibrator(seams).calibrate(gesture);
    });

    VexmoroAPI::start();
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 50 && VexmoroAPI::get_state(); ++i) EXPECT_NO_THROW(VexmoroAPI::run());
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_NE(out.find("Eye calibration cancelled: the window was closed.\n"), std::string::npos) << out;
    EXPECT_EQ(calibration_window->shown, 1);
    EXPECT_EQ(calibration_window->destroyed, 1);
    // The stop sequence, and the camera closed.
    expect_stopped();
    EXPECT_TRUE(Camera::getinstance().closed());
    // Nothing of the interrupted calibration reached the saved settings.
    EXPECT_FALSE(root_->read_json("config.json")["handlers"]["eye_cal_switch"]["enable"].truthy());
}

TEST_F(EyeModeTest, WithoutTheEyeNetworksTheOtherModulesOfTheModeRun) {
    ScopedModuleClasses real_eye({{"eye", []() -> ModuleClass& { return EyeModule::module_class(); }}});
    std::filesystem::remove_all(root_->file("ml_models/eye"));
    ScopedEyeCalibration never([](const GesturePtr&) { ADD_FAILURE() << "calibrated without an eye module"; });

    ::testing::internal::CaptureStderr();
    VexmoroAPI::start();
    for (int i = 0; i < 5; ++i) VexmoroAPI::run();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_TRUE(VexmoroAPI::get_state());
    EXPECT_EQ(VexmoroAPI::model()->get_module_names(), std::vector<std::string>{"head"});
    EXPECT_GT(*modules_.counts["head"]->frames, 0);
    EXPECT_EQ(FakeEventType::live_labels(), std::vector<std::string>{"a"});
    // Each missing file is named with the folder it belongs in.
    EXPECT_NE(err.find("The module 'eye' is not available. The eye module needs these network files, which are missing:"),
              std::string::npos)
        << err;
    for (const char* file : {"/ml_models/eye/intel/face-detection-retail-0004/FP32/face-detection-retail-0004.xml",
                             "/ml_models/eye/intel/gaze-estimation-adas-0002/FP32/gaze-estimation-adas-0002.bin",
                             "/ml_models/eye/public/human-pose-estimation-3d-0001/human-pose-estimation-3d.xml"}) {
        EXPECT_NE(err.find(root_->data_dir() + file), std::string::npos) << file << " in " << err;
    }
}

// Each switch into a mode that needs the eye module names the missing networks once (also when the
// mode asks for two gestures of it), ending in what to do; other modes say nothing of it.
TEST_F(EyeModeTest, WithoutTheEyeNetworksEachEntryIntoAnEyeModeSaysSoOnce) {
    ScopedModuleClasses real_eye({{"eye", []() -> ModuleClass& { return EyeModule::module_class(); }}});
    std::filesystem::remove_all(root_->file("ml_models/eye"));
    ScopedEyeCalibration never([](const GesturePtr&) { ADD_FAILURE() << "calibrated without an eye module"; });
    auto event = [](const char* type, Value args, const char* part, const char* part_type) {
        return Value::map({{"type", Value(type)}, {"args", std::move(args)}, {"triggers", Value::map()},
                           {"bodypart_names_to_type", Value::map({{part, Value(part_type)}})}});
    };
    Value events = root_->read_json("events.json");
    events.as_map().set("track", event("EyeTrackingEvent", Value::map(), "eye", "eye"));
    events.as_map().set("glance", event("FakeEvent", Value::map({{"label", Value("glance")},
                                                                 {"gestures", Value::list({Value("glance")})}}),
                                        "eye", "part"));
    events.as_map().set("event_c", event("FakeEvent", Value::map({{"label", Value("c")}}), "head", "part"));
    root_->write_json("events.json", events);
    root_->set("gestures.json", "eye/glance", Value::map({{"gaze", Value(true)}}));
    root_->set("mode_controller.json", "modes/gaze", Value::list({Value("track"), Value("glance")}));
    root_->set("mode_controller.json", "current_mode", Value("mode_c"));

    const std::string first_line =
        "The module 'eye' is not available. The eye module needs these network files, which are missing:\n";
    const std::string last_line =
        "\nThe eye networks listed above are missing: get them as the README's \"Eye networks\" says and put them "
        "there; until then the eye modes run without the eye module\n";
    auto count = [](const std::string& text, const std::string& line) {
        int n = 0;
        for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    };
    VexmoroAPI::start();
    const std::pair<const char*, int> steps[] = {{"mode_c", 0}, {"mode_a", 1}, {"gaze", 1}, {"mode_c", 0},
                                                 {"mode_c", 0}, {"gaze", 1},   {"mode_a", 1}};
    for (const auto& [mode, lines] : steps) {
        SCOPED_TRACE(mode);
        ::testing::internal::CaptureStderr();
        VexmoroAPI::change_mode(Value(mode));
        for (int i = 0; i < 5; ++i) VexmoroAPI::run();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(VexmoroAPI::mode_controller()->current_mode(), mode);
        EXPECT_EQ(count(err, first_line), lines) << err;
        EXPECT_EQ(count(err, last_line), lines) << err;
    }
    EXPECT_TRUE(VexmoroAPI::get_state());
}
}  // namespace

namespace {

// A recorded gesture "wave" being tried out, and in mode_a an event that hands the test the
// running system's context, as a recognised custom gesture uses it to show its notice.
class TryingOutTest : public VexmoroAPITest {
protected:
    TryingOutTest() {
        root_->set("events.json", "wave_event",
                   parse_json(R"({"type": "CustomizedGestureEvent", "args": {"gesture_name": "wave", "test_mode": 1},
                                  "triggers": {}, "bodypart_names_to_type": {}})"));
        root_->set("events.json", "spy_event",
                   parse_json(R"({"type": "ContextSpy", "args": {}, "triggers": {},
                                  "bodypart_names_to_type": {"head": "part"}})"));
        root_->set("mode_controller.json", "modes/mode_a", Value::list({"event_a", "event_shared", "spy_event"}));
    }

    // The person answers "Stop trying out" on the notice's own thread.
    void stop_trying_out() {
        ASSERT_NE(running_, nullptr);
        TryingOutNotice::recognised(running_->trying_out(), "wave");
        ASSERT_TRUE(backend_->notice_answer);
        std::thread([this] { backend_->notice_answer(1); }).join();
    }
    static Value host_event() {
        return parse_json(
            R"({"type": "FakeEvent", "args": {"label": "host"}, "triggers": {}, "bodypart_names_to_type": {}})");
    }

    RunContext* running_ = nullptr;
    ScopedEventTypes spy_{{EventEntry{"ContextSpy",
                                      [this](const Value&, RunContext& context) -> std::shared_ptr<GestureEvent> {
                                          running_ = &context;
                                          return std::make_shared<FakeEvent>("spy", std::vector<std::string>{});
                                      }}}};
};

// The end of trying out, stored by the running system, and a host's save of the whole events file
// through the class's editor: whichever comes first, neither undoes the other.
TEST_F(TryingOutTest, AStoredEndAndAHostsSaveOfTheEventsFileBothStay) {
    VexmoroAPI::start();
    EventEditor& host = VexmoroAPI::get_events_editor();
    Value named = host_event().deep_copy();
    named.as_map().set("name", Value("host_event"));
    host.add("", named);  // not saved yet

    stop_trying_out();
    ::testing::internal::CaptureStdout();
    VexmoroAPI::run();  // the frame that stores the answer
    EXPECT_EQ(::testing::internal::GetCapturedStdout().find(
                  "The gesture 'wave' is no longer tried out: its recognitions show no notice\n"),
              0u);
    EXPECT_EQ(root_->read_json("events.json")["wave_event"]["args"]["test_mode"], Value(0));
    EXPECT_FALSE(root_->read_json("events.json").as_map().contains("host_event")) << "the host did not save it";

    VexmoroAPI::get_events_editor().save();
    const Value saved = root_->read_json("events.json");
    EXPECT_EQ(saved["wave_event"]["args"]["test_mode"], Value(0)) << "the host's save kept the end";
    EXPECT_EQ(saved["host_event"], host_event());
}

}  // namespace
