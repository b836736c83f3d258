// The customized gesture event: construction from its entry, the phrase latch and state test, and
// the live matching loop over a recorded trace, a different movement and a still hand.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "common/json.hpp"
#include "core/gesture.hpp"
#include "core/position_tracker.hpp"
#include "gesture_event_handlers/customize_gesture_notification.hpp"
#include "gesture_event_handlers/handler_dispatcher.hpp"
#include "core/run_context.hpp"
#include "gesture_events/customized_gesture_event.hpp"
#include "gesture_events/event_registry.hpp"
#include "gesture_events/head_event_scene.hpp"
#include "platform/platform.hpp"
#include "platform/recording_backend.hpp"
#include "support/data_root.hpp"

using namespace vexmoro;
using vexmoro::testing::LandmarkOnlyPosition;

namespace {

// A hand at (x, y): wrist below the attention point, middle_base between them.
RawData hand_frame(const std::string& label, double x, double y) {
    RawData raw;
    raw.add_landmark(label, "wrist", Landmark{x, y + 0.2, 0});
    raw.add_landmark(label, "middle_base", Landmark{x, y + 0.1, 0});
    raw.add_landmark(label, "index_tip", Landmark{x, y, 0});
    return raw;
}

using Path = std::function<std::pair<double, double>(int frame)>;
// Over 60 frames this moves x from 0.2 to 0.79 with y fixed, while swipe_down moves y from 0.2 to
// 0.672 with x fixed.
const Path swipe_right = [](int i) { return std::pair{0.2 + 0.01 * i, 0.5}; };
const Path swipe_down = [](int i) { return std::pair{0.5, 0.2 + 0.008 * i}; };
const Path still = [](int) { return std::pair{0.5, 0.5}; };

// The trace the recorder keeps of `frames` frames of a path.
GestureTrace recorded_trace(const Path& path, double frames, double ratio) {
    // The wrist and middle_base offsets must equal those in hand_frame. Otherwise the stored
    // features would describe another hand shape than the live frames, and a replay of the same
    // path might not match.
    std::vector<FeatureRecord> key_frames;
    for (int i : key_frame_indexes(frames)) {
        const auto [x, y] = path(i);
        key_frames.push_back({{"Left", attention_feature({x, y, 0}, {x, y + 0.2, 0}, {x, y + 0.1, 0}, ratio)}});
    }
    return translate_into_diff(key_frames);
}

// Stands in for the blocking boxes: message_box notes its text and answers IDOK at once, so a test
// can prove that none was shown. The timed variant answers 0 and leaves no entry in shown.
class MessageBoxCounter : public platform::MessageBoxes {
public:
    int message_box(const std::string& text, const std::string& caption, uint32_t) override {
        shown.push_back(caption + ": " + text);
        return platform::IDOK;
    }
    int timed_message_box(const std::string&, const std::string&, uint32_t, uint32_t) override { return 0; }
    std::vector<std::string> shown;
};

class CustomizedGestureEventTest : public ::testing::Test {
protected:
    // The phrase latch, the pause and the time count belong to the class and outlive an event, so
    // they are reset before and after each test. The trace file has to be written before make,
    // because construction reads it.
    void SetUp() override {
        CustomizedGestureEvent::reset_class_state();
        root.set_config("customize_gestures/time_setting", Value(100));
        root.write_file("customize_gestures/wave.json", compact_json(trace_to_value(recorded_trace(swipe_right, 60, 4.0 / 3))));
        // Starts from the current services and replaces just the boxes and the notices; the set
        // takes effect with the emplace and lasts as long as scoped.
        platform::Services services = platform::current();
        boxes = std::make_shared<MessageBoxCounter>();
        services.message_boxes = boxes;
        services.notices = std::make_shared<platform::RecordingNotices>(backend);
        scoped.emplace(services);
    }
    void TearDown() override { CustomizedGestureEvent::reset_class_state(); }

    // Builds an event for the stored "wave" trace whose trigger appends its arguments to calls, so
    // the size of calls is the number of recognitions. The defaults are 60 frames at 30 fps with
    // test mode off.
    std::shared_ptr<CustomizedGestureEvent> make(double fps = 30, double frames = 60, Value test_mode = Value(0),
                                                 const std::string& action = "Double Click",
                                                 const std::string& bodypart = "Left") {
        auto e = std::make_shared<CustomizedGestureEvent>(*event_context, "wave", "hand", bodypart, fps, action, frames,
                                                          4.0 / 3, "wave hello", "index_tip", test_mode);
        e->set_trigger_functions({{"triggered", [this](const std::vector<Value>& args) { calls.push_back(args); }}});
        e->set_bodypart_names({{"Left", "hand"}});
        return e;
    }

    // Holds the gesture "wave" on the left hand and runs `frames` frames of the path the way the
    // model does (update while the state is true).
    void run(CustomizedGestureEvent& e, const Path& path, int frames, int start = 0) {
        // The gesture is created on the first call and kept, so later calls carry on with the same
        // activation. A test that needs a fresh start resets gesture first. The tracker gets one
        // position beforehand, so the first frame's position is fed twice.
        if (!gesture) {
            const auto [x, y] = path(start);
            tracker->update(hand_frame("Left", x, y));
            gesture = std::make_shared<Gesture>("wave", [](const PositionPtr&) { return true; }, tracker);
            e.notify_gesture_activated(gesture);
        }
        for (int i = start; i < start + frames; ++i) {
            const auto [x, y] = path(i);
            tracker->update(hand_frame("Left", x, y));
            gesture->update();
            // Frames in which the state is false still move the tracker but do not reach the
            // event, so updates counts just the frames that the event worked on.
            if (e.get_state()) {
                e.update();
                ++updates;
            }
        }
    }

    vexmoro::testing::ScopedDataRoot root;
    RunContext context;
    RunContext* event_context = &context;  // where the events made next keep their trying out
    std::shared_ptr<MessageBoxCounter> boxes;  // a box that holds the frame loop: never shown
    std::shared_ptr<platform::RecordingBackend> backend = std::make_shared<platform::RecordingBackend>();
    std::optional<platform::ScopedServices> scoped;
    PositionTrackerPtr tracker = std::make_shared<PositionTracker>("Left", position_class<LandmarkOnlyPosition>());
    GesturePtr gesture;
    std::vector<std::vector<Value>> calls;
    int updates = 0;
};

}  // namespace

TEST_F(CustomizedGestureEventTest, ConstructionFromTheEventsEntry) {
    struct Case { double fps, frames, window; };
    // The window is the recording rounded up to whole seconds, with two seconds as the minimum. At
    // 30 fps, 10 frames give 60, and 100 frames last 3.33 seconds, so they give 4 * 30 = 120. At
    // 29.97 fps the same 100 frames give 4 * 29.97 = 119.88, so the window need not be a whole
    // number.
    for (const Case& c : std::vector<Case>{{30, 10, 60}, {30, 45, 60}, {30, 90, 90}, {30, 100, 120}, {29.97, 100, 119.88}}) {
        auto e = make(c.fps, c.frames);
        EXPECT_NEAR(e->_window_size, c.window, 1e-9) << c.frames;
        EXPECT_EQ(e->_samples, key_frame_indexes(c.window));
    }
    // The configured 100 is multiplied by the frame rate: 100 * 30 = 3000 updates.
    EXPECT_DOUBLE_EQ(make(30)->_time_setting, 3000);
    EXPECT_THROW(make(0), ZeroDivisionError);

    auto both = make(30, 60, Value(1), "Zoom", "Both");
    EXPECT_TRUE(both->_two_hands_flag);
    EXPECT_EQ(both->get_all_used_gestures(), (NameSet{"wave", "wave_Left", "wave_Right"}));
    // The match on "Both" is case-sensitive, so the lower-case spelling gives a one-handed event.
    auto lower = make(30, 60, Value(1), "Zoom", "both");
    EXPECT_FALSE(lower->_two_hands_flag);
    // The trace file holds the left hand alone, so even the two-handed event loads a single entry.
    ASSERT_EQ(both->_trace.size(), 1u);
    EXPECT_EQ(both->_trace[0].second.size(), 15u);

    // Through the registry, with the arguments the registration writes.
    Value args = parse_json(R"({"gesture_name": "wave", "gesture_type": "hand", "bodypart_name": "Right", "fps": 30,
        "action_type": "Point", "frame_count": 60, "camera_w_h_ratio": 1.3333333333333333, "phrase": "wave hello",
        "attention_point": "index_tip", "test_mode": 1})");
    EXPECT_NO_THROW(GestureEvents::get_event("CustomizedGestureEvent")(args, context));
    // Overwrites the good trace with one of the wrong shape; construction must reject it and not
    // leave the failure to the first comparison.
    root.write_file("customize_gestures/wave.json", "{\"Left\": [[1, 2]]}");
    EXPECT_THROW(make(), ValueError);
}

TEST_F(CustomizedGestureEventTest, PhraseLatchAndStateTest) {
    auto a = make();
    // Built by hand because make fixes the phrase. Both events share one gesture, so their phrases
    // alone decide which of them becomes true.
    auto b = std::make_shared<CustomizedGestureEvent>(context, "wave", "hand", "Left", 30, "Up", 60, 1.0, "other",
                                                      "index_tip", Value(0));
    b->set_bodypart_names({{"Left", "hand"}});
    tracker->update(hand_frame("Left", 0.5, 0.5));
    gesture = std::make_shared<Gesture>("wave", [](const PositionPtr&) { return true; }, tracker);
    a->notify_gesture_activated(gesture);
    b->notify_gesture_activated(gesture);
    EXPECT_FALSE(a->get_state());  // no phrase heard yet

    // The speech event's trigger resolves to the class-level notification, without an object.
    GestureEventHandlers handlers([](const Value&) {}, nullptr, context);
    ::testing::internal::CaptureStdout();
    handlers.get_handler_func("CustomizeGestureNotification", "notify_audio_flag")({Value("wave hello")});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "detected wave hello\n");
    EXPECT_THROW(handlers.get_handler_func("CustomizeGestureNotification", "other"), RuntimeError);
    EXPECT_TRUE(a->get_state());
    EXPECT_FALSE(b->get_state());
    // A phrase meant for b must not clear the latch that a already holds.
    CustomizedGestureEvent::notify_audio_flag("other");
    EXPECT_TRUE(a->get_state());  // latched
    EXPECT_TRUE(b->get_state());
    // The state needs both the phrase and an active gesture, so ending the gesture is enough to
    // make it false.
    a->notify_gesture_deactivated(gesture);
    EXPECT_FALSE(a->get_state());
}

TEST_F(CustomizedGestureEventTest, LiveMatchingFiresOnTheRecordedMovementOnly) {
    struct Case { const char* what; Path path; int fired; };
    for (const Case& c : std::vector<Case>{{"the recorded movement", swipe_right, 1},
                                           {"a different movement", swipe_down, 0},
                                           {"a still hand", still, 0}}) {
        // Each case needs new class state, a new gesture and a new tracker, or positions and the
        // pause from the previous movement would carry over into this one.
        CustomizedGestureEvent::reset_class_state();
        gesture.reset();
        calls.clear();
        tracker = std::make_shared<PositionTracker>("Left", position_class<LandmarkOnlyPosition>());
        // With test mode on, a recognition also shows a notice, so the calls and the notices must
        // both equal the expected count.
        auto e = make(30, 60, Value(1));
        CustomizedGestureEvent::notify_audio_flag("wave hello");
        // Sixty frames fill the 60-frame window exactly once, which leaves room for one
        // recognition at most.
        run(*e, c.path, 60);
        EXPECT_EQ(static_cast<int>(calls.size()), c.fired) << c.what;
        EXPECT_EQ(static_cast<int>(backend->notices.size()), c.fired) << c.what;
        EXPECT_TRUE(boxes->shown.empty()) << c.what;
        backend->clear();
    }
}

TEST_F(CustomizedGestureEventTest, PauseAfterARecognitionAndPointArguments) {
    auto e = make(30, 60, Value(0), "Point");
    CustomizedGestureEvent::notify_audio_flag("wave hello");
    run(*e, swipe_right, 60);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 2u);
    // Point passes the attention point of the frame that completed the match: frame 59 gives x =
    // 0.2 + 0.59 = 0.79, with y still 0.5.
    EXPECT_NEAR(calls[0][0].as_float(), 0.2 + 0.01 * 59, 1e-12);
    EXPECT_NEAR(calls[0][1].as_float(), 0.5, 1e-12);
    EXPECT_TRUE(boxes->shown.empty());
    // The pause lasts window_step + 2 updates, then a full window is needed again.
    run(*e, swipe_right, 62, 0);
    // After the 62 updates of the pause nothing may be left in the buffer, or the next match would
    // mix old frames with new ones.
    EXPECT_TRUE(e->_frame_buffer.empty());
    EXPECT_FALSE(CustomizedGestureEvent::_delay());
    // One frame short of the window, so there is still a single call; the run below starts at 59
    // to add the missing last frame of the same swipe.
    run(*e, swipe_right, 59, 0);
    EXPECT_EQ(calls.size(), 1u);
    run(*e, swipe_right, 1, 59);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(CustomizedGestureEventTest, WindowRunsOutAndThePhraseOpensItAgain) {
    // A time setting well below 500 updates: the window closes once it has run out, so the
    // gesture stays usable after its first window.
    root.set_config("customize_gestures/time_setting", Value(1));  // 30 updates
    // Made after the setting is changed, so the event gets a limit of 1 * 30 = 30 updates.
    auto e = make(30, 60);
    CustomizedGestureEvent::notify_audio_flag("wave hello");
    ::testing::internal::CaptureStdout();
    run(*e, still, 40);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "time out\n");
    // Thirty updates fit the limit and the 31st closes the window. The other 9 of the 40 frames
    // find the state false and are not counted.
    EXPECT_EQ(updates, 31);
    EXPECT_FALSE(e->get_state());
    // Running out also drops the heard phrase, so the gesture alone cannot open the window again.
    EXPECT_FALSE(CustomizeGestureNotification::audio_detected());
    CustomizedGestureEvent::notify_audio_flag("wave hello");
    EXPECT_TRUE(e->get_state());
    EXPECT_EQ(e->_timer, 0);
}

TEST_F(CustomizedGestureEventTest, FractionalFpsStillCompares) {
    // Half the speed of swipe_right keeps the longer movement within the picture: frame 119 is at
    // 0.795, where 0.01 per frame would reach 1.39.
    const Path slow = [](int i) { return std::pair{0.2 + 0.005 * i, 0.5}; };
    root.write_file("customize_gestures/wave.json", compact_json(trace_to_value(recorded_trace(slow, 119.88, 4.0 / 3))));
    auto e = make(29.97, 100);  // a window of 119.88 records
    CustomizedGestureEvent::notify_audio_flag("wave hello");
    // The buffer holds whole records, so 120 is the first count that covers a window of 119.88. A
    // test for equality with the window size would never be met.
    run(*e, slow, 120);
    EXPECT_EQ(calls.size(), 1u);
}

// A gesture being tried out shows its notice at each recognition and goes on at once. The notice's
// "OK" only closes it; "Stop trying out" ends the trying out: every events entry of the gesture
// keeps "test_mode" 0 (entries of other gestures keep theirs), and no notice comes for it again,
// also when the file cannot be written.
TEST_F(CustomizedGestureEventTest, TryingOutShowsANoticeUntilThePersonEndsIt) {
    // Builds an events entry with test mode on; the entry's key in the file is chosen by the
    // caller and may differ from the gesture name inside.
    auto entry = [](const std::string& gesture) {
        return parse_json(R"({"type": "CustomizedGestureEvent", "args": {"gesture_name": ")" + gesture +
                          R"(", "test_mode": 1}, "bodypart_names_to_type": {}, "triggers": {}})");
    };
    // Replays one complete recognition and requires the trigger to fire once, whether or not a
    // notice appears. It clears the pause by hand and does not call reset_class_state.
    auto recognise = [&](CustomizedGestureEvent& e) {
        // Past the pause of the last recognition; what the process knows of trying out stays.
        CustomizedGestureEvent::_delay() = false;
        CustomizedGestureEvent::time_count() = 0;
        calls.clear();
        gesture.reset();
        tracker = std::make_shared<PositionTracker>("Left", position_class<LandmarkOnlyPosition>());
        CustomizedGestureEvent::notify_audio_flag("wave hello");
        run(e, swipe_right, 60);
        EXPECT_EQ(calls.size(), 1u);
    };
    struct Case {
        const char* what;
        bool writable;
        const char* says;
    };
    // Both cases take the same steps; they differ in whether the stored entries change and in
    // which stream reports the outcome.
    for (const Case& c : {Case{"stored", true, "The gesture 'wave' is no longer tried out: its recognitions show no notice\n"},
                          Case{"read-only events file", false, ""}}) {
        SCOPED_TRACE(c.what);
        // Inside this loop the name run means this context and hides the fixture's method. The
        // recognise lambda was defined outside the loop, so it still calls the method.
        RunContext run;  // a fresh run: nothing ended yet
        event_context = &run;
        backend->clear();
        // Two entries share the gesture "wave" under different keys, so ending it must change
        // both, while "other" shows that the change is matched by gesture name.
        root.set("events.json", "wave", entry("wave"));
        root.set("events.json", "wave_too", entry("wave"));
        root.set("events.json", "other", entry("other"));
        // Taking away write permission makes storing fail while the file can still be read back
        // below.
        if (!c.writable) std::filesystem::permissions(root.file("events.json"), std::filesystem::perms::owner_read);
        EventsFile events_file;
        // Must come after event_context is set, because the event gets its context when it is
        // constructed.
        auto e = make(30, 60, Value(1));

        recognise(*e);
        ASSERT_EQ(backend->notices, std::vector<std::string>{"Customize gesture calibration|OK|OK,Stop trying out"});
        // The callback is invoked directly below, so an empty one has to stop the test here.
        ASSERT_TRUE(backend->notice_answer);
        // The answer is the index of the button in the order of the notice text: 0 is OK and 1 is
        // Stop trying out.
        backend->notice_answer(0);  // OK
        // OK must not end the trying out, so this second recognition brings the second notice.
        recognise(*e);
        EXPECT_EQ(backend->notices.size(), 2u);

        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        backend->notice_answer(1);  // Stop trying out
        TryingOutNotice::store_ends(run.trying_out(), events_file);  // the frame loop stores the answer
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.says);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // Read back from disk, so the checks see what was really stored and not what the process
        // remembers.
        const Value events = root.read_json("events.json");
        if (c.writable) {
            EXPECT_EQ(err, "");
            EXPECT_EQ(events["wave"]["args"]["test_mode"], Value(0));
            EXPECT_EQ(events["wave_too"]["args"]["test_mode"], Value(0));
        } else {
            EXPECT_NE(err.find("The gesture 'wave' is no longer tried out in this run, but that could not be stored: "),
                      std::string::npos) << err;
            EXPECT_EQ(events["wave"]["args"]["test_mode"], Value(1));
        }
        EXPECT_EQ(events["other"]["args"]["test_mode"], Value(1));
        // The end is remembered in the run's context even when the file could not be written, so
        // it holds in both cases.
        EXPECT_TRUE(run.trying_out().ended("wave"));
        // The event was built with test mode on and is not rebuilt, so the silence comes from the
        // context. The trigger itself must still fire, which recognise checks.
        recognise(*e);
        EXPECT_EQ(backend->notices.size(), 2u) << "no notice after the trying out ended";
        // Gives the permissions back so that the file can be written again after the read-only
        // case.
        std::filesystem::permissions(root.file("events.json"), std::filesystem::perms::owner_all);
    }
}
