// The calibrate command of the built program, fed a video in place of the camera (--video) on an X
// display of its own: what each calibration stores in config.json, and what it prints.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "body_scene.hpp"
#include "calibrate_command.hpp"
#include "support/data_root.hpp"
#include "support/figure_renderer.hpp"
#include "support/program_process.hpp"
#include "support/video_files.hpp"

// Last: Xlib's macros clash with names above.
#include "platform/private_x_server.hpp"

namespace vexmoro {
namespace {

using testing::ProgramEnd;
using testing::ScopedDataRoot;

// The lines "  <path>: <value>" of the program's report, by path.
std::map<std::string, std::string> reported(const std::string& out) {
    std::map<std::string, std::string> values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(": ");
        // The path lies between the indent and the first ": ". For "  handlers/pen/min_depth:
        // 0.25" the colon is at 24, so the key is the 22 characters from position 2 and the value
        // starts at 26.
        if (line.rfind("  ", 0) == 0 && colon != std::string::npos) values[line.substr(2, colon - 2)] = line.substr(colon + 2);
    }
    return values;
}

// The report is the calibration's result: what it stored, each value it did not measure marked,
// and status 1 for a result that stored or measured nothing, whatever happened to config.json.
TEST(CalibrationReport, SaysWhatTheResultStored) {
    ScopedDataRoot root;
    const Value pen = root.read_json("config.json")["handlers"]["pen"];
    const std::string file = root.file("config.json");
    auto line = [](const char* name, const std::string& value) {
        return "  handlers/pen/" + std::string(name) + ": " + value + "\n";
    };
    // Both failing cases expect this same text. The first of them does carry a min_depth of 0.25,
    // but a result that was not stored must be reported with the values in config.json, not with
    // its own.
    const std::string kept = "Kept in " + file + ":\n" + line("min_depth", pen["min_depth"].repr() + " (unchanged)") +
                             line("max_depth", pen["max_depth"].repr() + " (unchanged)") +
                             line("depth_range", pen["depth_range"].repr() + " (unchanged)");
    // Each result is a list of path and value pairs, then whether they were stored. The first two
    // cases each lack one of the two, and either lack alone must give status 1. The last has both
    // for a single path, so only the other two paths are marked unchanged.
    const struct {
        const char* what;
        CalibrationResult result;
        int status;
        std::string out, err;
    } cases[] = {
        {"stored nothing", {{{"handlers/pen/min_depth", Value(0.25)}}, false}, 1, kept,
         "vexmoro_api: nothing was stored: the calibration did not finish\n"},
        {"measured nothing", {{}, true}, 1, kept,
         "vexmoro_api: nothing was measured: every value is as it was (was the person in the camera's view?)\n"},
        {"measured one", {{{"handlers/pen/min_depth", Value(0.25)}}, true}, 0,
         "Stored in " + file + ":\n" + line("min_depth", "0.25") +
             line("max_depth", pen["max_depth"].repr() + " (unchanged)") +
             line("depth_range", pen["depth_range"].repr() + " (unchanged)"),
         ""},
    };
    // One report serves all the cases in turn, so nothing of one result may show up in the text
    // for the next.
    const CalibrationReport report("hand");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // Only this call runs while the output is captured. Both captures have to be ended in
        // every round, since googletest allows one capturer per stream at a time and aborts on a
        // second.
        const int status = report.of(c.result);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(status, c.status);
    }
}

// Runs one calibration on a display that lives until the program has ended. Without a display it
// returns an empty ProgramEnd and leaves the failing to the caller's checks, because googletest's
// ASSERT macros work only in functions that return void.
ProgramEnd calibrate(const std::string& what, const std::string& video) {
    testing::PrivateXServer x;
    if (!x.ok()) return {};
    return testing::run_program_with({"calibrate", what, "--video", video}, {{"DISPLAY", x.name()}}, 180);
}

TEST(CalibrateCommand, BodyPlacesATriggerWhereItsWristIs) {
    ScopedDataRoot root;
    // Only one trigger is selected, which leaves right_hand_up as the control: the run must
    // neither move it nor report it.
    root.set_config("modules/body/calibrate_triggers/selected_triggers_to_calibrate", Value::list({"left_hand_up"}));
    // A person standing still.
    const std::vector<testing::Pose> poses =
        testing::read_sequence(std::string(VEXMORO_FIXTURES) + "/body/squat_sequence.csv");
    // read_sequence gives an empty list when the file cannot be opened, and front() on an empty
    // vector is undefined, so the test has to stop here in that case.
    ASSERT_FALSE(poses.empty());
    const std::string video = root.root() + "/standing.avi";
    ASSERT_TRUE(testing::write_video(video, std::vector<cv::Mat>(10, testing::render_figure(poses.front())), 5));
    // Taken before the run, as the program rewrites config.json.
    const Value other_before = root.read_json("config.json")["body_gestures"]["extremity_triggers"]["right_hand_up"];

    const ProgramEnd end = calibrate("body", video);
    ASSERT_TRUE(end.exited_with(0)) << end.how() << "\n" << end.out << end.err;

    // "Left Wrist" is the tracker's index 16 on the mirrored frame: the drawn person's index 15.
    const Value triggers = root.read_json("config.json")["body_gestures"]["extremity_triggers"];
    const Value stored = triggers["left_hand_up"]["coordinates"];
    // Stops before the two coordinates are indexed below if the program stored anything but a
    // pair.
    ASSERT_EQ(stored.size(), 2u) << stored.repr();
    // Mirroring a 640 wide frame turns x into 640 - x and leaves y alone: a wrist drawn at x = 400
    // is expected at 240, give or take 12. The margin is there because the tracker finds the wrist
    // in a drawn picture and does not get the pose itself.
    EXPECT_NEAR(stored[0].as_float(), 640 - poses.front()[15][0], 12);
    EXPECT_NEAR(stored[1].as_float(), poses.front()[15][1], 12);
    EXPECT_EQ(triggers["right_hand_up"], other_before) << "a trigger not selected keeps its place";
    EXPECT_NE(end.out.find("Stored in " + root.file("config.json") + ":\n"), std::string::npos) << end.out;
    // Comparing the whole map also shows that no other trigger is listed and that this one has no
    // "(unchanged)" mark.
    EXPECT_EQ(reported(end.out), (std::map<std::string, std::string>{
                                     {"body_gestures/extremity_triggers/left_hand_up/coordinates", stored.repr()}}));

    // Calibrated again in the same place, the trigger is measured where it already is: that is a
    // result, not a calibration that measured nothing.
    const ProgramEnd again = calibrate("body", video);
    ASSERT_TRUE(again.exited_with(0)) << again.how() << "\n" << again.out << again.err;
    // There is no margin here, unlike in the first comparison with the pose: the same video must
    // lead to the very same numbers in a second run.
    EXPECT_EQ(root.read_json("config.json")["body_gestures"]["extremity_triggers"]["left_hand_up"]["coordinates"],
              stored);
    EXPECT_NE(again.out.find("Stored in " + root.file("config.json") + ":\n"), std::string::npos) << again.out;
    EXPECT_EQ(reported(again.out), reported(end.out));
}

TEST(CalibrateCommand, HandStoresTheNearerHandAsTheMostPressure) {
    ScopedDataRoot root;
    // An open hand that comes nearer the camera all along (1.6 times its size in 24 seconds, then
    // held): the least-pressure position is taken before the most-pressure one, whatever the pace.
    const cv::Mat hand = testing::fixture_frames("hand/hand_moving.avi").front();
    // The point (192, 240) in pixels. Scaling around it makes the hand grow in place; around
    // another point the hand would also drift across the picture.
    const cv::Point2f centre(0.3f * 640, 0.5f * 480);  // where the hand is
    std::vector<cv::Mat> frames;
    const int fps = 5;
    for (int i = 0; i < 30 * fps; ++i) {
        // The zoom grows evenly over the first 120 frames and then stays: frame 0 has 1.0, frame
        // 60 (12 seconds) has 1.3, and frames 120 to 149 have 1.6.
        const double zoom = 1.0 + 0.6 * std::min(1.0, i / (24.0 * fps));
        // A new Mat in each round is needed. Copying a Mat into the vector shares its pixels, so
        // with one Mat declared outside the loop warpAffine would write into the same buffer each
        // time and every entry would show the last zoom.
        cv::Mat frame;
        cv::warpAffine(hand, frame, cv::getRotationMatrix2D(centre, 0, zoom), hand.size(), cv::INTER_LINEAR,
                       cv::BORDER_REPLICATE);
        frames.push_back(frame);
    }
    const std::string video = root.root() + "/nearing.avi";
    ASSERT_TRUE(testing::write_video(video, frames, fps));

    const ProgramEnd end = calibrate("hand", video);
    ASSERT_TRUE(end.exited_with(0)) << end.how() << "\n" << end.out << end.err;

    const Value pen = root.read_json("config.json")["handlers"]["pen"];
    const double min = pen["min_depth"].as_float(), max = pen["max_depth"].as_float();
    // The hand never grows beyond 1.6 times its first size, so 1.7 leaves a little room for
    // measuring, and 1.05 demands a real difference between the two positions. With a min_depth of
    // 0.20, max_depth must lie between 0.21 and 0.34.
    EXPECT_GT(max, min * 1.05) << pen.repr();
    EXPECT_LT(max, min * 1.7) << pen.repr();
    // An exact comparison: the stored range has to be the difference of the two stored numbers,
    // without rounding of its own.
    EXPECT_EQ(pen["depth_range"].as_float(), max - min);
    EXPECT_EQ(reported(end.out), (std::map<std::string, std::string>{
                                     {"handlers/pen/min_depth", pen["min_depth"].repr()},
                                     {"handlers/pen/max_depth", pen["max_depth"].repr()},
                                     {"handlers/pen/depth_range", pen["depth_range"].repr()}}));
}

TEST(CalibrateCommand, EyeWithoutItsNetworksNamesThemAndStoresNothing) {
    ScopedDataRoot root;
    std::filesystem::remove_all(root.file("ml_models/eye"));
    // Kept as text and not as parsed values, so that even a rewrite with the same content would be
    // noticed at the end.
    const std::string config = root.read_file("config.json");
    const ProgramEnd end = calibrate("eye", std::string(VEXMORO_FIXTURES) + "/hand/hand_moving.avi");
    EXPECT_TRUE(end.exited_with(1)) << end.how() << "\n" << end.out << end.err;
    // rfind with position 0 can match only at the very start, so a result of 0 means that the
    // output begins with this text.
    EXPECT_EQ(end.err.rfind("FileNotFoundError: The eye calibration needs these network files, which are missing:\n  " +
                                root.file("ml_models/eye/intel/"),
                            0),
              0u)
        << end.err;
    // What to do about it, for the calibration: nothing was started.
    const std::string last = "\nGet them as the README's \"Eye networks\" says and put them there, then calibrate "
                             "again; nothing was calibrated\n";
    // Compares the end of the output. The min keeps the subtraction from wrapping below zero: with
    // output shorter than the expected ending, substr starts at 0 and the check fails with a
    // readable message instead of throwing.
    EXPECT_EQ(end.err.substr(end.err.size() - std::min(end.err.size(), last.size())), last) << end.err;
    EXPECT_EQ(end.out, "");
    EXPECT_EQ(root.read_file("config.json"), config);
}

// What would keep a calibration from storing its result is said before the person takes the
// first pose: one line, status 1, nothing else done.
TEST(CalibrateCommand, WhatWouldStopItIsSaidBeforeItStarts) {
    // All cases share this folder, and a changed selection stays for the cases after it. Those
    // that need the shipped selection therefore come first, and each later one sets its own.
    ScopedDataRoot root;
    const std::string config = root.file("config.json");
    const std::string video = std::string(VEXMORO_FIXTURES) + "/hand/hand_moving.avi";
    const std::string selection = "modules/body/calibrate_triggers/selected_triggers_to_calibrate";
    const Value shipped = root.read_json("config.json");
    std::string triggers;
    // The names are joined in the order of the shipped file, which is the order the error message
    // must list them in.
    for (const auto& [name, trigger] : shipped["body_gestures"]["extremity_triggers"].as_map())
        triggers += (triggers.empty() ? "" : ", ") + name;
    const struct {
        std::vector<std::string> line;
        bool read_only;
        std::string err;
        Value selected = Value();  // the triggers to calibrate, when they are changed
    } cases[] = {
        {{"calibrate", "hand", "--video", video}, true,
         "OSError: Cannot write " + config + ": Permission denied; the calibration did not start, as it could not "
         "store its result (make the file writable, or choose another data folder with --data)\n"},
        {{"calibrate", "body", "--camera", "7"}, false,
         "RuntimeError: camera 7 gives no picture: connect it or choose another (--camera N), or calibrate from a "
         "video file (--video FILE)\n"},
        {{"calibrate", "body", "--video", video}, false,
         "TypeError: " + config + ": " + selection + " must be a list, not 5\n", Value(5)},
        {{"calibrate", "body", "--video", video}, false,
         "ValueError: " + config + ": " + selection + "/1 must be the name of a trigger of "
         "body_gestures/extremity_triggers (" + triggers + "), not \"nose_up\"\n",
         Value::list({Value("left_hand_up"), Value("nose_up")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line[1] + " " + c.selected.repr());
        if (!c.selected.is_none()) root.set_config(selection, c.selected);
        // Read after the selection is set, so the comparison at the end of the round covers only
        // what the program itself did.
        const std::string text = root.read_file("config.json");
        if (c.read_only) std::filesystem::permissions(config, std::filesystem::perms::owner_read);
        testing::PrivateXServer x;
        ASSERT_TRUE(x.ok()) << "needs Xvfb";
        const ProgramEnd end = testing::run_program_with(c.line, {{"DISPLAY", x.name()}}, 60);
        // Write permission comes back right after the run, for every case, because a following
        // case may have to change config.json through set_config.
        std::filesystem::permissions(config, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_TRUE(end.exited_with(1)) << end.how() << "\n" << end.out << end.err;
        // The whole error output is compared, so any additional line would fail the case too.
        EXPECT_EQ(end.err, c.err);
        EXPECT_EQ(end.out, "");
        EXPECT_EQ(root.read_file("config.json"), text);
    }
}

// Nobody in view: the body calibration measures nothing, so it says so and keeps every value.
TEST(CalibrateCommand, BodyWithNobodyInViewKeepsTheValuesAndFails) {
    ScopedDataRoot root;
    root.set_config("modules/body/calibrate_triggers/selected_triggers_to_calibrate", Value::list({"left_hand_up"}));
    const cv::Mat wall(480, 640, CV_8UC3, cv::Scalar(120, 130, 140));
    const std::string video = root.root() + "/wall.avi";
    ASSERT_TRUE(testing::write_video(video, std::vector<cv::Mat>(10, wall), 5));
    const Value triggers = root.read_json("config.json")["body_gestures"]["extremity_triggers"];

    const ProgramEnd end = calibrate("body", video);
    EXPECT_TRUE(end.exited_with(1)) << end.how() << "\n" << end.out << end.err;
    // Searched for within the output, so other messages on the error stream do not matter here.
    EXPECT_NE(end.err.find("nothing was measured: every value is as it was (was the person in the camera's view?)\n"),
              std::string::npos)
        << end.err;
    EXPECT_NE(end.out.find("Kept in " + root.file("config.json") + ":\n  body_gestures/extremity_triggers/left_hand_up/"
                           "coordinates: " + triggers["left_hand_up"]["coordinates"].repr() + " (unchanged)\n"),
              std::string::npos)
        << end.out;
    // Covers all the triggers, not just the selected one named in the report.
    EXPECT_EQ(root.read_json("config.json")["body_gestures"]["extremity_triggers"], triggers);
}

// No hand in view: the hand calibration gives up after a minute at one position, keeps the values
// and lists them. Without a display, what its window would say comes on the console.
TEST(CalibrateCommand, HandWithNoHandInViewGivesUpAndKeepsTheValues) {
    ScopedDataRoot root;
    const cv::Mat hand = testing::fixture_frames("hand/hand_moving.avi").front();
    // The wall has the size, type and mean corner colour of a real hand frame, so the missing hand
    // is the main difference from a video that works.
    const cv::Mat wall(hand.size(), hand.type(), cv::mean(hand(cv::Rect(0, 0, 40, 40))));
    const std::string video = root.root() + "/wall.avi";
    ASSERT_TRUE(testing::write_video(video, std::vector<cv::Mat>(10, wall), 5));
    const Value pen = root.read_json("config.json")["handlers"]["pen"];

    // Started directly, since calibrate() would give the program a display.
    const ProgramEnd end = testing::run_program_with({"calibrate", "hand", "--video", video}, {{"DISPLAY", ""}}, 240);
    EXPECT_TRUE(end.exited_with(1)) << end.how() << "\n" << end.out << end.err;
    EXPECT_NE(end.err.find("RuntimeError: Depth calibration gave up: no hand was seen for 60 s (Raise hand); the pen "
                           "pressure range was not changed\n"),
              std::string::npos)
        << end.err;
    // Covers the first countdown and the start of the second, which shows that a missed hand leads
    // to another try at the same position and not to the next one.
    EXPECT_NE(end.out.find("There is no display for the window \"Depth Calibration\": its prompts come here instead\n"
                           "Raise hand: 3\n2\n1\n0\nHand not detected. Try Again\nRaise hand: 3\n"),
              std::string::npos)
        << end.out;
    // Starting the expected text with "Calibration ended." also checks the order: the report
    // follows directly on the end of the prompts.
    const std::string kept = "Calibration ended.\nKept in " + root.file("config.json") + ":\n" +
                             "  handlers/pen/min_depth: " + pen["min_depth"].repr() + " (unchanged)\n" +
                             "  handlers/pen/max_depth: " + pen["max_depth"].repr() + " (unchanged)\n" +
                             "  handlers/pen/depth_range: " + pen["depth_range"].repr() + " (unchanged)\n";
    EXPECT_NE(end.out.find(kept), std::string::npos) << end.out;
    EXPECT_EQ(root.read_json("config.json")["handlers"]["pen"], pen);
}

}  // namespace
}  // namespace vexmoro
