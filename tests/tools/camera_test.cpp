/*
 * Exercises Camera through TestCaptureFactory, which plays numbered clip frames or devices whose
 * reads fail: which picture a read hands out and at what pace, and how state, configuration and
 * console texts change on a failed start, a switch, a close and a reopen. A clip frame's colours
 * encode its number, so mirrored_clip_index turns a returned picture back into a clip position, or
 * -1. The order matters: SetUp writes the settings, the test adds its sources, and then
 * make_camera constructs the camera, which already uses up two frames. After that the camera runs
 * on its own thread, so rates are checked as ranges and reads after a switch allow for frames
 * still on their way.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>

#include "camera_sources.hpp"
#include "support/data_root.hpp"
#include "tools/camera.hpp"
#include "tools/config.hpp"

namespace vexmoro {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing::ScopedDataRoot;
using testing::TempDir;
using testing::TestCaptureFactory;
using testing::clip_frame;
using testing::mirrored_clip_index;
using testing::same_image;

// The sources frame or the error frame as drawn from the texts and places the user sees.
cv::Mat black_with(const std::vector<std::pair<std::string, cv::Point>>& lines, double scale) {
    // The size equals the camera_w and camera_h that SetUp configures. The result is compared
    // pixel by pixel with the camera's notices, so font, thickness, anti-aliasing and scale (0.8
    // for the error frame, 0.6 for the camera lists) must equal the ones Camera draws with. Each
    // origin is the bottom-left corner of its text.
    cv::Mat image = cv::Mat::zeros(480, 640, CV_8UC3);
    for (const auto& [text, origin] : lines)
        cv::putText(image, text, origin, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(255, 255, 255), 1,
                    cv::LINE_AA);
    return image;
}

// Turns a configuration list into plain ints, so a test can compare it with a vector in one step.
std::vector<int> ints(const Value& list) {
    std::vector<int> out;
    for (const Value& v : list.as_list()) out.push_back(static_cast<int>(v.as_int()));
    return out;
}

TEST(CameraMirror, SameAsOpenCvFlip) {
    // The widths include the smallest row, the values on both sides of 16, and 643, which is no
    // multiple of 16, so whole blocks and leftover pixels at a row's end are both covered.
    for (int type : {CV_8UC3, CV_8UC1})
        for (int width : {1, 15, 16, 17, 640, 643}) {
            cv::Mat image(7, width, type);
            cv::randu(image, 0, 255);
            cv::Mat expected;
            cv::flip(image, expected, 1);
            EXPECT_TRUE(same_image(mirror(image), expected)) << width;
            cv::Mat part = cv::Mat(9, width + 5, type)(cv::Rect(3, 1, width, 7));  // rows with gaps
            // copyTo writes into the existing view because size and type already match, so the
            // gaps stay: at width 1 a row holds 1 pixel but the next one starts 6 pixels later.
            // The view also keeps the larger matrix's memory alive after that temporary is gone.
            image.copyTo(part);
            EXPECT_TRUE(same_image(mirror(part), expected)) << width;
        }
}

class CameraTest : public ::testing::Test {
protected:
    // The camera reads these settings when it is constructed, so a test that needs another start
    // value must set it before make_camera.
    void SetUp() override {
        // A finished image sequence makes OpenCV warn on every read.
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
        root.set_config("general/camera/camera_nr", 0);
        root.set_config("general/camera/camera_w", 640);
        root.set_config("general/camera/camera_h", 480);
        root.set_config("general/camera/suggested_sources", Value::list());
    }

    // Constructs the camera with stdout captured and hands the start-up messages to `console`, or
    // drops them when it is null. GoogleTest allows one stdout capture at a time, so do not call
    // this inside another; a stderr capture may be open around it. Construction has to succeed, as
    // a throw would skip the call that ends the capture.
    std::unique_ptr<Camera> make_camera(std::string* console = nullptr) {
        ::testing::internal::CaptureStdout();
        auto camera = std::make_unique<Camera>(factory);
        std::string out = ::testing::internal::GetCapturedStdout();
        if (console) *console = out;
        return camera;
    }

    ScopedDataRoot root;
    // A test's local camera is destroyed before these members, so the clips in this folder and the
    // configuration under `root` outlast the thread that uses them.
    TempDir dir;
    // Frames are 20 ms apart by default. A test that needs another pace replaces the factory
    // before it calls make_camera.
    std::shared_ptr<TestCaptureFactory> factory = std::make_shared<TestCaptureFactory>();
};

TEST_F(CameraTest, DeliversMirroredFramesInOrderWithTheLiveStatusMap) {
    // A slow camera, so a busy test machine does not drop frames between two reads.
    factory = std::make_shared<TestCaptureFactory>(std::chrono::milliseconds(80));
    factory->add_file(0, testing::write_ffv1(dir, "clip", 40));
    std::string console;
    auto camera = make_camera(&console);
    EXPECT_EQ(console, "Successfully read camera at startup\n");

    // Construction read frames 0 (start-up check) and 1 (kept as the previous frame only).
    auto first = camera->read();
    auto second = camera->read();
    // Construction took frames 0 and 1, so the first read gives frame 2. The index is looked up on
    // the mirrored picture, so a frame delivered unflipped would give -1 here.
    EXPECT_EQ(mirrored_clip_index(first.frame, 40), 2);
    EXPECT_EQ(mirrored_clip_index(second.frame, 40), 3) << "a read waits for the next frame";

    EXPECT_TRUE(first.delivered && second.delivered);
    EXPECT_EQ(first.status, second.status) << "every read hands out the camera's state";
    EXPECT_EQ(first.status, camera->state());
    EXPECT_TRUE(first.status.pass);
    EXPECT_EQ(first.status.camera_nr, 0);
    EXPECT_FALSE(first.status.error_at_startup);
    EXPECT_TRUE(first.status.sources.empty());
    camera.reset();
}

TEST_F(CameraTest, ReadReturnsTheNewestFrameAfterASlowFrameLoop) {
    factory = std::make_shared<TestCaptureFactory>(std::chrono::milliseconds(50));
    // Positions can be told apart up to frame 40: clip_frame's blue, 20 + 7 * i, is clamped to 255
    // from i = 34, and its red, 200 - 5 * i, stays at 0 from i = 40, so later frames look alike.
    // The reads here normally land near frames 2 and 12.
    factory->add_file(0, testing::write_ffv1(dir, "clip", 60));
    auto camera = make_camera();
    int before = mirrored_clip_index(camera->read().frame, 60);
    std::this_thread::sleep_for(500ms);  // about ten camera frames
    // Both reads come before any lookup. mirrored_clip_index draws and flips a clip frame for each
    // index it tries, and that time between the reads could let the camera pass the frame that
    // should follow.
    cv::Mat newest = camera->read().frame;
    cv::Mat next = camera->read().frame;
    int after = mirrored_clip_index(newest, 60);
    // At 50 ms a frame, 500 ms is about ten frames; asking for five leaves room for a busy
    // machine, while a queue would have given before + 1.
    EXPECT_GE(after, before + 5) << "frames nobody took are dropped, not queued";
    EXPECT_EQ(mirrored_clip_index(next, 60), after + 1) << "the read after that gets the next frame";
}

TEST_F(CameraTest, UnpluggedCameraRepeatsTheLastFrameFacingTheSameWay) {
    factory->add_file(0, testing::write_png_sequence(dir, "seq", 5));
    auto camera = make_camera();
    // The condition does the reading and stops at picture 4, the last of the five. The limit of 50
    // makes a camera that never gets there fail the checks below instead of hanging the test.
    for (int i = 0; i < 50 && mirrored_clip_index(camera->read().frame, 5) != 4; ++i) {
    }
    for (int i = 0; i < 3; ++i) {
        auto got = camera->read();
        EXPECT_EQ(mirrored_clip_index(got.frame, 5), 4);
        // The frame loop draws its overlays into what it gets; the next frame must not show them.
        cv::rectangle(got.frame, cv::Rect(100, 100, 200, 200), cv::Scalar(0, 0, 255), cv::FILLED);
    }
}

TEST_F(CameraTest, CameraThatOpensButNeverDeliversShowsTheErrorFrame) {
    factory->add_unreadable(0);
    std::string console;
    auto camera = make_camera(&console);
    EXPECT_EQ(console, "Error: could not read camera at startup. Checking cameras...\n");
    cv::Mat expected = black_with({{"Error encountered when reading the camera.", {30, 85}},
                                   {"Please restart Vexmoro.", {30, 115}}},
                                  0.8);
    EXPECT_TRUE(same_image(camera->error_frame(), expected));
    for (int i = 0; i < 3; ++i) {
        auto got = camera->read();
        EXPECT_TRUE(same_image(got.frame, expected));
        // Painting on the returned picture shows that reads do not share pixels with the stored
        // error frame: if they did, the next comparison would find the circle.
        cv::circle(got.frame, {320, 240}, 50, cv::Scalar(0, 255, 0), cv::FILLED);
    }
    const CameraState status = camera->state();
    // `pass` is true although the start failed, because the device did open. When nothing opens at
    // the configured index, as in StartupFailureProbesListsAndDrawsTheCamerasThatAnswer, it is
    // false.
    EXPECT_TRUE(status.pass);
    EXPECT_TRUE(status.error_at_startup);
    EXPECT_TRUE(status.sources.empty());
    EXPECT_EQ(factory->opened, std::vector<int>{0}) << "an open capture is not probed";

    ::testing::internal::CaptureStdout();
    // After a failed start a digit has to be among the listed sources, and here the list is empty.
    // The index is printed before that decision, so the refusal still leaves a console line.
    EXPECT_FALSE(camera->change_camera('1')) << "no digit is accepted without sources";
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "INDEX:  1\n");
}

TEST_F(CameraTest, DeviceThatFailsAtOnceIsReadAtAPaceNotInALoop) {
    factory->add_unreadable(0, 0ms);
    auto camera = make_camera();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(same_image(camera->read().frame, camera->error_frame()));
    // UnreadableDevice counts its reads in this shared counter, so the difference covers just the
    // pause: 300 ms at 20 ms each is about 15. The lower bound shows that the camera keeps trying.
    int before = *factory->failed_reads;
    std::this_thread::sleep_for(300ms);
    int reads = *factory->failed_reads - before;
    EXPECT_LE(reads, 20) << "one failed read about every frame interval (20 ms)";
    EXPECT_GE(reads, 3);
}

// Whatever the camera cannot deliver (no camera at all, a device whose reads fail at once, a
// sequence that ran out and repeats its last picture), the frames come at the camera's own rate and
// are marked as not delivered, so the frame loop need not look at them.
TEST_F(CameraTest, FramesTheDeviceDidNotDeliverComeAtTheCamerasRate) {
    struct Case {
        const char* name;
        std::function<void(TestCaptureFactory&)> add;
    } cases[] = {
        {"no camera", [](TestCaptureFactory&) {}},
        {"reads fail at once", [](TestCaptureFactory& f) { f.add_unreadable(0, 0ms); }},
        {"sequence ran out", [this](TestCaptureFactory& f) { f.add_file(0, testing::write_png_sequence(dir, "end", 3)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        factory = std::make_shared<TestCaptureFactory>(50ms);
        // The source has to be in the factory before make_camera, since construction opens the
        // device and takes its first frames.
        c.add(*factory);
        auto camera = make_camera();
        // Of the sequence's three pictures, construction takes 0 and 1 and this read gets 2, so
        // the timed loop starts when nothing new is left.
        camera->read();  // the sequence's last new frame, if any
        const auto start = std::chrono::steady_clock::now();
        int frames = 0;
        while (std::chrono::steady_clock::now() - start < 500ms) {
            EXPECT_FALSE(camera->read().delivered);
            ++frames;
        }
        // 500 ms at 50 ms a frame is about 10. The upper bound catches a camera that spins without
        // waiting, the lower one a camera that stalls.
        EXPECT_LE(frames, 12) << "one frame per 50 ms";
        EXPECT_GE(frames, 5);
        ::testing::internal::CaptureStdout();
        camera.reset();
        ::testing::internal::GetCapturedStdout();
    }
}

TEST_F(CameraTest, StartupFailureProbesListsAndDrawsTheCamerasThatAnswer) {
    root.set_config("general/camera/camera_nr", 5);
    std::string clip = testing::write_ffv1(dir, "clip", 40);
    // The same clip serves indexes 0 and 2, while the configured camera 5 does not exist, so the
    // start fails and the search begins.
    factory->add_file(0, clip);
    factory->add_file(2, clip);
    std::string console;
    ::testing::internal::CaptureStderr();
    auto camera = make_camera(&console);

    EXPECT_EQ(console,
              "Error: could not read camera at startup. Checking cameras...\n"
              "Unable to open:  9\nUnable to open:  8\nUnable to open:  7\nUnable to open:  6\n"
              "Unable to open:  5\nUnable to open:  4\nUnable to open:  3\nUnable to open:  1\n"
              "Detected sources:  {0, 2}\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Camera 5 cannot be read; cameras answer at 0, 2: press \".\" and then one of these numbers in the "
              "preview window to use it\n");
    // The first 5 is the start-up attempt; the search then goes from 9 down to 0 and tries 5
    // again, which makes 11 opens. The sources are found as 2, then 0, but stored and shown in
    // ascending order.
    EXPECT_EQ(factory->opened, (std::vector<int>{5, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(ints(Config::getinstance().get_data("general/camera/suggested_sources")), (std::vector<int>{0, 2}));

    cv::Mat sources_frame = black_with({{"Suggested camera numbers: 0, 2", {30, 60}},
                                        {"Please press full stop and then a number shown above", {30, 85}},
                                        {"to switch between cameras", {30, 110}}},
                                       0.6);
    auto got = camera->read();
    EXPECT_TRUE(same_image(got.frame, sources_frame));
    EXPECT_FALSE(got.status.pass);
    EXPECT_EQ(got.status.sources, (std::vector<int>{0, 2}));

    // Black frames keep coming about every 10 ms, each the camera's one notice picture rather than a
    // copy of it (they come all the time; the preview draws its overlays on a copy).
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
        const cv::Mat again = camera->read().frame;
        EXPECT_TRUE(same_image(again, sources_frame));
        // Equal data pointers mean the same pixel buffer, not merely equal pixels. A caller that
        // draws on this notice would therefore change it for later reads.
        EXPECT_EQ(again.data, got.frame.data);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << "black frames come about every 10 ms";

    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(camera->change_camera('3')) << "only listed cameras can be chosen";
    EXPECT_TRUE(camera->change_camera('2'));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "INDEX:  3\nINDEX:  2\n");
    EXPECT_EQ(camera->state().camera_nr, 2) << "the camera's state shows the switch";
    EXPECT_TRUE(camera->state().pass);
    EXPECT_TRUE(camera->state().error_at_startup);
    // A successful switch updates the configuration in memory at once; the file is written on
    // close.
    EXPECT_EQ(Config::getinstance().get_data("general/camera/camera_nr"), Value(2));
    // Up to two frames made before the switch may still be on their way.
    for (int i = 0; i < 2; ++i) camera->read();
    // Which clip frame arrives depends on timing, so any valid index will do; a notice picture
    // would give -1.
    EXPECT_GE(mirrored_clip_index(camera->read().frame, 40), 0) << "frames of the new camera";
}

TEST_F(CameraTest, SwitchFromTheSourcesFrameToACameraThatStopsRepeatsTheSourcesFrame) {
    root.set_config("general/camera/camera_nr", 5);
    factory->add_file(2, testing::write_ffv1(dir, "one", 1));  // only the switch's test read succeeds
    auto camera = make_camera();
    // The clone keeps these pixels independent of the camera, which hands out its own notice
    // picture in this state.
    cv::Mat sources_frame = camera->read().frame.clone();
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(camera->change_camera('2'));
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(camera->state().pass);
    // Four reads, because up to two may still be frames made before the switch; the later ones
    // show what the camera repeats once its new device has run dry.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(same_image(camera->read().frame, sources_frame)) << "the previous frame, not the error frame";
}

TEST_F(CameraTest, StartupFailureWithoutAnyCamera) {
    root.set_config("general/camera/camera_nr", 1);
    std::string console;
    ::testing::internal::CaptureStderr();
    auto camera = make_camera(&console);
    std::string expected = "Error: could not read camera at startup. Checking cameras...\n";
    // No index is skipped: the configured camera 1, which has already failed once, is tried again
    // with the rest.
    for (int i = 9; i >= 0; --i) expected += "Unable to open:  " + std::to_string(i) + "\n";
    expected += "Detected sources:  set()\n";
    EXPECT_EQ(console, expected);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "No camera answers at indexes 0 to 9: connect a camera; meanwhile the program runs on without one "
              "(voice commands still work)\n");
    EXPECT_EQ(ints(Config::getinstance().get_data("general/camera/suggested_sources")), std::vector<int>{});
    EXPECT_TRUE(same_image(camera->read().frame, black_with({{"No cameras detected", {30, 50}}}, 0.6)));
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(camera->change_camera('0'));
    ::testing::internal::GetCapturedStdout();
}

TEST_F(CameraTest, KeyCodesThatDoNotSwitch) {
    factory->add_file(0, testing::write_ffv1(dir, "clip", 40));
    auto camera = make_camera();
    struct Case {
        int key;
        bool result;
        const char* console;
    };
    const Case cases[] = {
        {-1, false, ""},           // no key
        {'.', true, ""},           // ends choosing, camera untouched
        {'0', false, "INDEX:  0\n"},  // the camera in use
        {'a', false, ""},
        {'?', false, ""},
        {65361, false, ""},  // arrow key
        {65470, false, ""},  // function key
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(camera->change_camera(c.key), c.result) << c.key;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.console) << c.key;
    }
    // The one open is from construction, so neither '.' nor the digit of the camera in use
    // reopened the device.
    EXPECT_EQ(factory->opened, std::vector<int>{0});
    EXPECT_EQ(camera->state().camera_nr, 0);
}

TEST_F(CameraTest, FailedSwitchShowsBlackFramesAndIsNotRememberedForTheNextStart) {
    factory->add_file(0, testing::write_ffv1(dir, "clip", 40));
    factory->add_unreadable(4);
    auto camera = make_camera();
    camera->read();

    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(camera->change_camera('7')) << "without a start-up failure any other digit switches";
    ::testing::internal::GetCapturedStdout();
    // A reference on purpose: the checks after the switch to 4 read the camera's live state
    // through it, where a copy would still say 7.
    const CameraState& status = camera->state();
    EXPECT_FALSE(status.pass);
    EXPECT_EQ(status.camera_nr, 7);
    EXPECT_FALSE(status.error_at_startup);
    // Drops the up to two frames of camera 0 that may still be on their way, so that the
    // comparison sees a picture made after the switch.
    for (int i = 0; i < 2; ++i) camera->read();
    EXPECT_TRUE(same_image(camera->read().frame, cv::Mat::zeros(480, 640, CV_8UC3))) << "plain black, no list";

    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(camera->change_camera('4')) << "opens, but its test read fails";
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(status.pass);
    EXPECT_EQ(status.camera_nr, 4);

    ::testing::internal::CaptureStdout();
    camera->close();
    ::testing::internal::GetCapturedStdout();
    // Neither 7 nor 4 passed its test read, so the file keeps 0, the last camera that worked.
    EXPECT_EQ(root.read_json("config.json")["general"]["camera"]["camera_nr"], Value(0));
}

TEST_F(CameraTest, CloseEndsTheThreadSavesTheConfigurationAndLaterReadsReturnAtOnce) {
    factory->add_file(0, testing::write_ffv1(dir, "clip", 40));
    factory->add_file(3, testing::write_ffv1(dir, "other", 40));
    auto camera = make_camera();
    camera->read();
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(camera->change_camera('3'));
    camera->close();
    std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(console, "INDEX:  3\nReached Thread End\nThread Alive:  False\n");
    EXPECT_EQ(root.read_json("config.json")["general"]["camera"]["camera_nr"], Value(3));

    auto start = std::chrono::steady_clock::now();
    auto after = camera->read();
    // The limit is generous because it only has to tell a read that returns from one that waits
    // for a frame the ended thread will never make.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "no new frame will come; no waiting for one";
    // Both clips hold the same pictures, so this shows that a real frame came back, not which of
    // the two cameras made it.
    EXPECT_GE(mirrored_clip_index(after.frame, 40), 0);
}

// Closing writes the configuration only when the program changed it: an edit that someone made
// to the file meanwhile is kept.
TEST_F(CameraTest, CloseLeavesAnUnchangedConfigurationFileAlone) {
    factory->add_file(0, testing::write_ffv1(dir, "clip", 40));
    auto camera = make_camera();
    camera->read();
    Config::getinstance();  // read before the edit, as the running program did
    // The extra newline changes the file's bytes but not its JSON, so the final comparison can
    // tell the edited file from the earlier one. The writing stream sits in its own block, so that
    // it is flushed and closed before the camera closes.
    const std::string edited = root.read_file("config.json") + "\n";
    { std::ofstream(root.file("config.json"), std::ios::binary) << edited; }
    ::testing::internal::CaptureStdout();
    camera->close();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(root.read_file("config.json"), edited);
}

TEST_F(CameraTest, ReopenedCameraDeliversAgain) {
    factory->add_file(0, testing::write_png_sequence(dir, "seq", 6));
    factory->add_file(1, testing::write_ffv1(dir, "clip", 200));
    auto camera = make_camera();
    std::this_thread::sleep_for(300ms);  // the sequence has run out: its last picture repeats
    ::testing::internal::CaptureStdout();
    camera->close();
    EXPECT_TRUE(camera->closed());
    // Changed between close and reopen, because reopen reads the camera number afresh, as
    // construction does.
    root.set_config("general/camera/camera_nr", 1);
    camera->reopen();
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(camera->closed());
    auto got = camera->read();
    // Reopening uses up frames 0 and 1 just as construction does. The old sequence had stopped at
    // its last picture, 5, so index 2 can only come from the new camera.
    EXPECT_EQ(mirrored_clip_index(got.frame, 200), 2) << "a frame of the camera opened again";
    EXPECT_EQ(got.status.camera_nr, 1);
}

TEST_F(CameraTest, MissingSettingFailsConstruction) {
    root.erase("config.json", "general/camera/camera_h");
    factory->add_file(0, testing::write_ffv1(dir, "clip", 5));
    // Builds the camera directly, without make_camera's capture, and checks the whole message: the
    // file, the path of the setting, then the reason.
    try {
        Camera camera(factory);
        FAIL() << "constructed without a frame height";
    } catch (const KeyError& e) {
        EXPECT_EQ(e.what(), root.file("config.json") + ": general/camera/camera_h: JSON path does not exist");
    }
}

// The process-wide instance: built on first request, retried after a failed construction, and kept
// after close.
TEST_F(CameraTest, SingleInstance) {
    factory->add_file(0, testing::write_ffv1(dir, "clip", 200));
    // Has to come before the first getinstance, which constructs the camera from this factory.
    Camera::set_capture_factory(factory);
    root.erase("config.json", "general/camera/camera_h");
    // The failed construction must leave no instance behind, so that the call after the setting is
    // restored builds a working one.
    EXPECT_THROW(Camera::getinstance(), KeyError);
    root.set_config("general/camera/camera_h", 480);
    ::testing::internal::CaptureStdout();
    Camera& first = Camera::getinstance();
    Camera& second = Camera::getinstance();
    EXPECT_EQ(&first, &second);
    // The instance outlives this test, so it is closed here, while the clip folder and the
    // configuration it uses still exist.
    first.close();
    EXPECT_EQ(&Camera::getinstance(), &first);
    ::testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace vexmoro
