// The speech module with its real detector on the listener (fake microphone, scripted recogniser):
// what the detector adds, when it opens the microphone, and the reset that ends the listener.
#include <gtest/gtest.h>

#include "core/model.hpp"
#include "core/run_context.hpp"
#include "gesture_events/event_registry.hpp"
#include "speech_module/listener_fakes.hpp"
#include "speech_module/speech_landmark_detector.hpp"
#include "speech_module/speech_module.hpp"
#include "support/data_root.hpp"

namespace vexmoro {
namespace {

using testing::eventually;

std::string phrase_of(SpeechLandmarkDetector& detector) {
    RawData raw;
    detector.get_raw_data(raw, cv::Mat());
    auto map = raw.get_data("speech");
    EXPECT_TRUE(map && map->size() == 1);
    return map && !map->empty() ? map->begin()->first : "<none>";
}

TEST(SpeechLandmarkDetector, AddsTheListenersPhraseEveryFrame) {
    testing::ScopedDataRoot root;
    testing::ListenerFixture fx;
    ::testing::internal::CaptureStdout();
    SpeechLandmarkDetector detector;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Speech Active: True\n");
    EXPECT_TRUE(detector.active());
    EXPECT_EQ(phrase_of(detector), "");
    ASSERT_TRUE(fx.say(fx.model->partial("scroll mode")));
    // The listener takes in the phrase in its own time, so the detector is asked again until it
    // shows.
    EXPECT_TRUE(eventually([&] { return phrase_of(detector) == "scroll mode"; }));
    // A second detector shares the running listener and does not start another loop.
    SpeechLandmarkDetector second;
    EXPECT_EQ(phrase_of(second), "scroll mode");
    EXPECT_EQ(fx.mic->open_attempts, 1);
}

TEST(SpeechLandmarkDetector, WithSpeechOffTheMicrophoneStaysClosed) {
    testing::ScopedDataRoot root;
    // Must come before the detector is made, since the setting is read during construction.
    root.set_config("modules/speech/enabled", Value(false));
    testing::ListenerFixture fx;
    ::testing::internal::CaptureStdout();
    SpeechLandmarkDetector detector;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Speech Active: False\n");
    EXPECT_EQ(phrase_of(detector), "");
    EXPECT_EQ(fx.loads, 0);
    // existing() only looks, whereas get() would create the listener whose absence is tested here.
    EXPECT_EQ(Ask_QELO::existing(), nullptr);
    EXPECT_EQ(fx.mic->open_attempts, 0);
}

TEST(SpeechLandmarkDetector, WithoutAMicrophoneItSaysWhyAndHearsNothing) {
    testing::ScopedDataRoot root;
    testing::ListenerFixture fx;
    fx.mic->fail_query = "Device unavailable";
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    SpeechLandmarkDetector detector;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[Speech Module] voice commands are off: Device unavailable\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Speech Active: True\n");
    // The printed line reports the setting, which is still on; active() tells whether the listener
    // really works.
    EXPECT_FALSE(detector.active());
    EXPECT_EQ(phrase_of(detector), "");
}

TEST(SpeechLandmarkDetector, AMissingSettingEndsTheConstruction) {
    testing::ScopedDataRoot root;
    root.erase("config.json", "modules/speech/enabled");
    testing::ListenerFixture fx;
    EXPECT_THROW(SpeechLandmarkDetector(), KeyError);
}

// Through the model: a phrase recognised by the listener fires its speech event in the next frame,
// and removing the last speech gesture ends the listener, also while a writer is connected.
TEST(SpeechModule, ARecognisedPhraseFiresItsEventAndTheLastGestureEndsTheListener) {
    testing::ScopedDataRoot root;
    testing::ListenerFixture fx;
    RunContext context;
    Model model;
    model.add_module("speech", SpeechModule::module_class().create(context));
    model.add_gesture("speech", "next mode", {Primitive{"next mode", true}});
    auto event = GestureEvents::get_event("SpeechEvent")(Value::map({{"phrase", Value("next mode")}}), context);
    int calls = 0;
    event->set_trigger_functions({{"next mode", [&](const std::vector<Value>&) { ++calls; }}});
    event->set_bodypart_names({{"speech", "speech"}});
    model.switch_events({}, {{"next", event}});

    Ask_QELO* listener = Ask_QELO::existing();
    ASSERT_NE(listener, nullptr);
    ASSERT_TRUE(eventually([&] { return listener->get_is_running(); }));
    // A frame with no phrase yet, so that "next mode" arrives as a change.
    model.process_frame(cv::Mat());
    ASSERT_TRUE(fx.say(fx.model->final_text("next mode")));
    ASSERT_TRUE(eventually([&] { return listener->current_phrase() == "next mode"; }));
    // The phrase stays current through all five frames, yet the count below must be 1: the event
    // fires when the phrase appears, not on each frame that holds it.
    for (int i = 0; i < 5; ++i) model.process_frame(cv::Mat());
    EXPECT_EQ(calls, 1);

    struct Writer : PhraseWriter {
        void type_write(const std::string&) override {}
    };
    listener->connect_to_writer(std::make_shared<Writer>());
    // The first list names the events to remove, the second those to add. Removing the only event
    // takes its gesture and the speech module with it. The listener must have stopped by the time
    // the call returns, while the microphone may close a little later and is therefore waited for.
    model.switch_events({"next"}, {});
    EXPECT_FALSE(listener->get_is_running());
    EXPECT_TRUE(model.get_module_names().empty());
    EXPECT_TRUE(eventually([&] { return !fx.mic->open(); }));
}

}  // namespace
}  // namespace vexmoro
