// Recording custom gestures from short hand videos (fixtures/customize, made by
// make_gesture_videos.cpp from a real hand photograph) with the real hand landmark runtime, and
// their registration on a temporary data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include <opencv2/videoio.hpp>
#include <sys/stat.h>

#include "common/errors.hpp"
#include "common/json.hpp"
#include "gesture_recorder/customize_gesture_recorder.hpp"
#include "support/data_root.hpp"
#include "tools/json_editors/event_editor.hpp"
#include "tools/json_editors/gesture_editor.hpp"
#include "tools/json_editors/mode_editor.hpp"

using namespace vexmoro;

namespace {

std::string video(const std::string& name) { return std::string(VEXMORO_FIXTURES) + "/customize/" + name; }

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A one-colour MJPEG video of `frames` frames at 10 per second, 320x240, written with OpenCV's own
// writer; then each (chunk, offset, value) of `header` overwrites the 32-bit field at that offset in
// the first chunk of that name: what no writer would write, as a broken file might hold it.
std::string write_video(const std::string& path, int frames,
                        const std::vector<std::tuple<std::string, std::size_t, uint32_t>>& header = {}) {
    {
        cv::VideoWriter writer(path, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10,
                               cv::Size(320, 240));
        for (int i = 0; i < frames; ++i) writer.write(cv::Mat(240, 320, CV_8UC3, cv::Scalar(40, 80, 120)));
    }
    std::string bytes = read_text(path);
    for (const auto& [chunk, offset, value] : header) {
        const std::size_t at = bytes.find(chunk);
        if (at == std::string::npos) throw std::runtime_error("the video has no " + chunk + " chunk");
        // The chunk's name and size come first, then its fields, little-endian.
        for (std::size_t b = 0; b < 4; ++b) bytes.at(at + 8 + offset + b) = static_cast<char>(value >> (8 * b));
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

class RecorderTest : public ::testing::Test {
protected:
    std::string record(const std::string& file, const std::string& tag, const std::string& action = "Right",
                       const std::string& phrase = "next please", const std::string& hand = "Right") {
        return recorder.record_gesture_from_file(file, "hand", hand, tag, false, phrase, "index_tip", action, gestures,
                                                 modes, events);
    }
    // Every entry of the data folder with the content of each file (the models aside, which the
    // recorder never touches and which are large).
    std::map<std::string, std::string> data_files() {
        std::map<std::string, std::string> out;
        for (auto it = std::filesystem::recursive_directory_iterator(root.data_dir());
             it != std::filesystem::recursive_directory_iterator(); ++it) {
            if (it->path().filename() == "ml_models") {
                it.disable_recursion_pending();
                continue;
            }
            out[it->path().string()] = it->is_regular_file() ? read_text(it->path().string()) : "(not a file)";
        }
        return out;
    }

    vexmoro::testing::ScopedDataRoot root;
    GestureEditor gestures{false};
    ModeEditor modes;
    EventEditor events;
    CustomizeGestureRecorder recorder;
};

}  // namespace

TEST_F(RecorderTest, RecordsAHandVideoAndRegistersItsGestureEventsModesAndTrace) {
    EXPECT_EQ(record(video("swipe_right.avi"), "swipe"), "Customize Gesture created");
    EXPECT_EQ(recorder.fps, 10);
    EXPECT_NEAR(recorder.camera_w_h_ratio, 320.0 / 240, 1e-12);
    EXPECT_EQ(recorder.gesture_sequence.size(), 20u);

    // Read back from the files, as the next start would.
    GestureEditor g(false);
    const Value hand = g.get_data("hand/swipe");
    EXPECT_GT(hand.as_map().size(), 5u);
    EXPECT_TRUE(g.get_all_data()["speech"]["next please"]["next please"].as_bool());
    EventEditor e;
    const Value event = e.get_all_data()["swipe"];
    EXPECT_EQ(event["type"].as_text(), "CustomizedGestureEvent");
    EXPECT_EQ(event["name"].as_text(), "swipe");
    EXPECT_EQ(event["args"]["fps"].as_int(), 10);
    EXPECT_EQ(event["args"]["frame_count"].as_int(), 20);
    EXPECT_EQ(dump_json(event["bodypart_names_to_type"]), dump_json(parse_json(R"({"Right": "hand"})")));
    EXPECT_EQ(event["triggers"]["triggered"][1].as_text(), "right_arrow_press");
    EXPECT_EQ(e.get_all_data()["customize_speech_next please"]["triggers"]["next please"][0].as_text(),
              "CustomizeGestureNotification");
    // Both modes hold the gesture, its phrase's event and the voice commands that switch to a named
    // mode, which leave them for one with a pointer: "pointer mode" and "hand mouse" among them, not
    // "next mode" (these modes have no place in the round). Nothing else is added.
    ModeEditor m;
    const Value customize = m.get_data("modes/customize");
    EXPECT_EQ(customize.repr(), m.get_data("modes/customize_gesture_calibration").repr());
    ASSERT_GE(customize.as_list().size(), 4u);
    EXPECT_EQ(customize[0], Value("swipe"));
    EXPECT_EQ(customize[1], Value("customize_speech_next please"));
    const Value shipped_events = e.get_all_data();
    std::vector<std::string> voice;
    for (std::size_t i = 2; i < customize.as_list().size(); ++i) {
        const Value& entry = shipped_events[customize[i].as_text()];
        EXPECT_EQ(entry["type"], Value("SpeechEvent")) << customize[i].repr();
        for (const auto& [phrase, action] : entry["triggers"].as_map()) {
            EXPECT_EQ(action[0], Value("ModeChange")) << customize[i].repr();
            voice.push_back(phrase);
        }
    }
    for (const char* phrase : {"pointer mode", "hand mouse"})
        EXPECT_NE(std::find(voice.begin(), voice.end(), phrase), voice.end()) << phrase;
    EXPECT_EQ(std::find(voice.begin(), voice.end(), "next mode"), voice.end());

    // The trace: one line, the right hand's 15 triples; the hand moved left to right in the
    // mirrored image, so its top-left angle grew.
    const std::string text = read_text(root.file("customize_gestures/swipe.json"));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const GestureTrace trace = trace_from_value(Setting(parse_json(text), "swipe.json", ""));
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].first, "Right");
    ASSERT_EQ(trace[0].second.size(), 15u);
    EXPECT_GT(std::abs(trace[0].second.back()[0]), 10.0);

    // A second gesture with the same phrase shares its speech event.
    EXPECT_EQ(record(video("swipe_down.avi"), "down", "Delete"), "customize_speech_next please has existed");
    // It joins "customize" once, and the voice commands there are not repeated.
    ModeEditor m2;
    std::vector<Value> expected = customize.as_list();
    expected.push_back(Value("down"));
    EXPECT_EQ(Value::list(m2.get_data("modes/customize").as_list()).repr(), Value::list(expected).repr());
}

TEST_F(RecorderTest, RefusedRecordingsLeaveEveryFileAndEditorAsItWas) {
    ASSERT_EQ(record(video("swipe_right.avi"), "first"), "Customize Gesture created");
    const std::string gestures_before = dump_json(gestures.get_all_data());
    const std::string modes_before = dump_json(modes.get_all_data());
    const std::string events_before = dump_json(events.get_all_data());
    const std::string dir = root.root();
    std::ofstream(dir + "/empty.avi").close();
    // FFmpeg puts a rate of its own in place of a zero one, so the slowest video it reports is one
    // below a frame a second, which is no whole frame rate either. A frame size of zero only comes
    // through from a video without frames (FFmpeg takes the size from the first picture).
    const std::string slow = write_video(dir + "/slow.avi", 3, {{"strh", 20, 2}, {"strh", 24, 1}});  // scale, rate
    const std::string no_frames = write_video(dir + "/no_frames.avi", 0);
    const std::string no_size = write_video(dir + "/no_size.avi", 0, {{"strf", 4, 0}, {"strf", 8, 0}});  // width, height
    // Reading a FIFO would wait for a writer that never comes; reading a device, for its end.
    const std::string fifo = dir + "/fifo.avi";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir + "/folder.avi");
    // A hand gesture named like one hand of a two-handed recording.
    root.set("gestures.json", "hand/wave_Left", Value(ValueMap{{"index_pinched", Value(true)}}));
    GestureEditor gestures_with_wave(false);
    const std::string r = "RECORD ERROR: ";
    auto with_wave = [&](const std::string& tag, const std::string& hand) {
        recorder.record_gesture_from_file(video("still.avi"), "hand", hand, tag, false, "p", "index_tip", "Up",
                                          gestures_with_wave, modes, events);
    };
    const auto files = data_files();
    struct Case { const char* what; std::function<void()> run; std::string message; };
    const std::vector<Case> cases = {
        {"a tag in use", [&] { record(video("swipe_right.avi"), "first"); },
         "RECORD ERROR: Gesture tag need to be changed!\nThe name 'first' is taken by the hand gesture 'first', "
         "recorded before: choose another name"},
        {"a tag naming a built-in event", [&] { record(video("still.avi"), "nose_pointer"); },
         r + "The gesture tag 'nose_pointer' names an existing event"},
        {"a tag naming a mode", [&] { record(video("still.avi"), "idle"); }, r + "The gesture tag 'idle' names an existing mode"},
        {"a tag naming a mode the recording makes", [&] { record(video("still.avi"), "customize_gesture_calibration"); },
         r + "The gesture tag 'customize_gesture_calibration' names an existing mode"},
        {"a tag naming a gesture of another module", [&] { record(video("still.avi"), "nose_left_gesture"); },
         r + "The gesture tag 'nose_left_gesture' names the existing gesture 'nose_left_gesture' of the module 'head'"},
        {"a tag naming a speech gesture", [&] { record(video("still.avi"), "click"); },
         r + "The gesture tag 'click' names the existing gesture 'click' of the module 'speech'"},
        {"a one-hand tag whose two-hand name is taken", [&] { with_wave("wave", "Right"); },
         r + "The gesture tag 'wave' names the existing gesture 'wave_Left' of the module 'hand'"},
        {"a two-hand tag whose hand's name is taken", [&] { with_wave("wave", "Both"); },
         r + "Gesture tag need to be changed!\nThe name 'wave' is taken by the hand gesture 'wave_Left': choose "
             "another name"},
        {"a two-hand tag that a one-hand gesture holds", [&] { with_wave("fist", "Both"); },
         r + "The gesture tag 'fist' names the existing gesture 'fist' of the module 'hand'"},
        {"a tag naming the phrase's own speech event", [&] { record(video("still.avi"), "customize_speech_hi", "Up", "hi"); },
         r + "The gesture tag 'customize_speech_hi' names the phrase's speech event"},
        {"a phrase naming a built-in speech gesture", [&] { record(video("still.avi"), "other", "Up", "click"); },
         r + "The phrase 'click' names the existing gesture 'click' of the module 'speech'"},
        {"a phrase naming a hand gesture", [&] { record(video("still.avi"), "other", "Up", "fist"); },
         r + "The phrase 'fist' names the existing gesture 'fist' of the module 'hand'"},
        {"a phrase naming an event", [&] { record(video("still.avi"), "other", "Up", "voice_click"); },
         r + "The phrase 'voice_click' names an existing event"},
        {"a phrase naming a mode", [&] { record(video("still.avi"), "other", "Up", "hand_mouse"); },
         r + "The phrase 'hand_mouse' names an existing mode"},
        {"a hidden file name", [&] { record(video("still.avi"), ".swipe"); }, r + "The gesture tag must not begin with a dot: '.swipe'"},
        {"a line break", [&] { record(video("still.avi"), "swipe\nright"); },
         r + "The gesture tag must not hold control characters: 'swipe\\nright'"},
        {"a nul", [&] { record(video("still.avi"), std::string("swipe\0right", 11)); },
         r + "The gesture tag must not hold control characters: 'swipe\\x00right'"},
        {"an escape", [&] { record(video("still.avi"), "swipe\x1b[31m"); },
         r + "The gesture tag must not hold control characters: 'swipe\\x1b[31m'"},
        {"a C1 control", [&] { record(video("still.avi"), "swipe\u0085"); },
         r + "The gesture tag must not hold control characters: 'swipe\\x85'"},
        {"a tag longer than a file name", [&] { record(video("still.avi"), std::string(246, 'x')); },
         r + "The gesture tag must be at most 245 bytes long, not 246"},
        {"a FIFO as the video", [&] { record(fifo, "other"); }, r + "The video file is a FIFO, not a regular file: " + fifo},
        {"a folder as the video", [&] { record(dir + "/folder.avi", "other"); },
         r + "The video file is a directory, not a regular file: " + dir + "/folder.avi"},
        {"a device as the video", [&] { record("/dev/zero", "other"); },
         r + "The video file is a character device, not a regular file: /dev/zero"},
        {"an unknown action", [&] { record(video("swipe_right.avi"), "other", "Jump"); }, "RECORD ERROR: Unknown action 'Jump'"},
        {"a tag that is a path", [&] { record(video("swipe_right.avi"), "../x"); }, "RECORD ERROR: The gesture tag must be a plain file name, not '../x'"},
        {"a missing video", [&] { record(dir + "/none.avi", "other"); }, "RECORD ERROR: The video file cannot be opened: " + dir + "/none.avi"},
        {"an empty video", [&] { record(dir + "/empty.avi", "other"); }, "RECORD ERROR: The video file cannot be opened: " + dir + "/empty.avi"},
        {"a video under a frame a second", [&] { record(slow, "other"); }, "RECORD ERROR: The video reports no frame rate: " + slow},
        {"a video without frames", [&] { record(no_frames, "other"); }, "RECORD ERROR: The video holds no frames: " + no_frames},
        {"a video without a frame size", [&] { record(no_size, "other"); }, "RECORD ERROR: The video reports no frame size: " + no_size},
        {"no hand", [&] { recorder.record_gesture_from_file(video("still.avi"), "hand", "Left", "other", false, "p", "index_tip", "Up", gestures, modes, events); },
         "RECORD ERROR: You have to record the gesture again as MediaPipe cannot detect your hand!\nNo Left hand was "
         "found in most of the video's frames: film the whole hand in view and in good light"},
        {"an attention point that names no landmark", [&] { recorder.record_gesture_from_file(video("swipe_right.avi"), "hand", "Right", "other", false, "p", "nose", "Up", gestures, modes, events); }, "the hand has no landmark 'nose'"},
        {"a body recording", [&] { recorder.record_gesture_from_file(video("still.avi"), "body", "body", "other", false, "p", "index_tip", "Up", gestures, modes, events); }, "RECORD ERROR: Only hand gestures can be recorded, not 'body'"},
    };
    for (const auto& c : cases) {
        // The refusal is the one thing said: no video back end tried in vain says why on the console.
        ::testing::internal::CaptureStderr();
        try {
            c.run();
            ADD_FAILURE() << c.what << " was recorded";
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), c.message) << c.what;
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.what;
        EXPECT_EQ(data_files(), files) << c.what;
        EXPECT_EQ(dump_json(gestures.get_all_data()), gestures_before) << c.what;
        EXPECT_EQ(dump_json(modes.get_all_data()), modes_before) << c.what;
        EXPECT_EQ(dump_json(events.get_all_data()), events_before) << c.what;
    }
}

TEST_F(RecorderTest, NamesAreStoredAsDataNeverAsText) {
    const std::string phrase = "say \"hi\", \\ {\"injected\": True}";
    const std::string tag = "t\"ag{}";
    ASSERT_EQ(record(video("swipe_right.avi"), tag, "Up", phrase), "Customize Gesture created");
    EventEditor e;
    const Value all = e.get_all_data();
    ASSERT_TRUE(all.as_map().contains(tag));
    EXPECT_EQ(all[tag]["args"]["phrase"].as_text(), phrase);
    EXPECT_FALSE(all[tag]["args"].as_map().contains("injected"));
    EXPECT_EQ(all[tag]["args"].as_map().size(), 10u);
    EXPECT_TRUE(all.as_map().contains("customize_speech_" + phrase));
    GestureEditor g(false);
    EXPECT_TRUE(g.get_all_data()["speech"].as_map().contains(phrase));
    EXPECT_TRUE(g.get_all_data()["hand"].as_map().contains(tag));

    // The longest tag whose trace file (with ".json") and the temporary it is saved through fit the
    // file system's 255 bytes.
    const std::string longest(245, 'x');
    ASSERT_EQ(record(video("swipe_right.avi"), longest, "Up", phrase), "customize_speech_" + phrase + " has existed");
    EXPECT_TRUE(std::filesystem::is_regular_file(root.file("customize_gestures/" + longest + ".json")));
}

// A hand that holds still would never be recognised: the gesture in use is looked for only while
// the hand moves. The first recording of a data folder makes the trace folder; a refused one
// leaves none.
TEST_F(RecorderTest, AHandThatDoesNotMoveIsRefusedAndLeavesNothingBehind) {
    const auto files = data_files();
    ASSERT_FALSE(std::filesystem::exists(root.file("customize_gestures")));
    try {
        record(video("still.avi"), "still");
        ADD_FAILURE() << "a still hand was recorded";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "RECORD ERROR: The hand's index_tip hardly moves in the video, and a gesture "
                                         "is only recognised while it moves: record it again, moving the hand");
    }
    EXPECT_EQ(data_files(), files);
    EXPECT_EQ(record(video("swipe_right.avi"), "swipe"), "Customize Gesture created");
    EXPECT_TRUE(std::filesystem::is_regular_file(root.file("customize_gestures/swipe.json")));
}

// A save that fails part way puts back what was saved before it, and leaves alone what it never
// changed: nothing to restore, nothing to report.
TEST_F(RecorderTest, ASaveThatFailsPutsBackOnlyWhatItChanged) {
    const auto files = data_files();
    const std::string modes_file = root.file("mode_controller.json");
    std::filesystem::permissions(modes_file, std::filesystem::perms::owner_read);
    ::testing::internal::CaptureStderr();
    try {
        record(video("swipe_right.avi"), "swipe");
        ADD_FAILURE() << "recorded into a read-only modes file";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write " + modes_file + ": Permission denied");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(data_files(), files) << "the gestures file, saved before, is put back";
}
