/*
 * Checks how an event on a face or head gesture turns held frames into one click or press and a
 * later release. Frames with the gesture raise current_count; when it reaches trigger_count the
 * bound trigger is called, and the end of the gesture then calls release and sets the count back
 * to 0. The fixture's make writes the count to the config before it constructs the event, and a
 * HeadEventScene plays the frames and records the calls.
 */
#include "core/run_context.hpp"
#include "gesture_events/mouth_trigger_event.hpp"

#include <gtest/gtest.h>

#include "gesture_events/event_registry.hpp"
#include "head_event_scene.hpp"
#include "support/data_root.hpp"

namespace vexmoro {
namespace {

using testing::HeadEventScene;
using testing::trigger_names;
using Names = std::vector<std::string>;

// The nose stays at this one place in all frames here; the gesture set is what changes.
const HeadEventScene::Nose kFace = std::make_pair(0.5, 0.5);
const std::set<std::string> kSmile{"smiling_gesture"};

class MouthTriggerEventTest : public ::testing::Test {
protected:
    std::shared_ptr<SmilingEvent> make(int trigger_count) {
        root.set_config("events/mouth_events/trigger_count", trigger_count);
        return std::make_shared<SmilingEvent>();
    }
    // Members are built in this order and destroyed in reverse, so the test data root is in place
    // for the whole life of context.
    testing::ScopedDataRoot root;
    RunContext context;
};

TEST_F(MouthTriggerEventTest, OneClickAtTheCountAndOneReleaseWhenTheGestureEnds) {
    auto event = make(3);
    HeadEventScene scene(event, {"click", "release"});
    scene.frames(2, kFace, kSmile);
    EXPECT_TRUE(scene.calls.empty());
    scene.frame(kFace, kSmile);
    EXPECT_EQ(trigger_names(scene.calls), Names{"click"});
    EXPECT_TRUE(scene.calls[0].args.empty());
    scene.frames(7, kFace, kSmile);
    EXPECT_EQ(trigger_names(scene.calls), Names{"click"});
    // Ten frames were held, yet the count stays at 3 once the click is made.
    EXPECT_EQ(event->current_count, 3);
    scene.frame(kFace, {});
    EXPECT_EQ(trigger_names(scene.calls), (Names{"click", "release"}));
    EXPECT_EQ(event->current_count, 0);
    EXPECT_FALSE(scene.active());
}

TEST_F(MouthTriggerEventTest, ShortActivationsAddUpUntilTheCount) {
    auto event = make(5);
    HeadEventScene scene(event, {"click", "release"});
    scene.frames(3, kFace, kSmile);
    scene.frame(kFace, {});
    EXPECT_FALSE(scene.active());
    EXPECT_TRUE(scene.calls.empty());  // ended before the count: nothing at all
    // An end before the click keeps the count, unlike an end after it. The next two smiling frames
    // make 4 and 5, and the fifth clicks.
    EXPECT_EQ(event->current_count, 3);
    scene.frame(kFace, kSmile);
    EXPECT_TRUE(scene.calls.empty());
    scene.frame(kFace, kSmile);
    EXPECT_EQ(trigger_names(scene.calls), Names{"click"});
}

TEST_F(MouthTriggerEventTest, BindingsDecideWhatFires) {
    struct Case {
        int count;
        Names bound;
        Names expected;
    };
    // With click and press both bound, click wins and press is left out; press is called when
    // click is missing. A lone release still comes at the end of a gesture that reached its count.
    // Counts of 0 and -1 are never met, so not even a release follows.
    const Case cases[] = {
        {1, {"click", "press", "release"}, {"click", "release"}},
        {1, {"press", "release"}, {"press", "release"}},
        {2, {"release"}, {"release"}},
        {0, {"click", "press", "release"}, {}},
        {-1, {"click"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "count " << c.count << ", " << c.bound.size() << " bound");
        auto event = make(c.count);
        HeadEventScene scene(event, c.bound);
        // Four frames are enough for the largest count of 2, and the second frame without the
        // gesture shows that release is not repeated.
        scene.frames(4, kFace, kSmile);
        scene.frames(2, kFace, {});
        EXPECT_EQ(trigger_names(scene.calls), c.expected);
    }
}

// A press still held when the event is removed (mode change or stop) is released.
TEST_F(MouthTriggerEventTest, RemovalReleasesAHeldPressOnce) {
    auto event = make(2);
    HeadEventScene scene(event, {"press", "release"});
    scene.frames(3, kFace, kSmile);
    ASSERT_EQ(trigger_names(scene.calls), Names{"press"});
    // The gesture is still held here, so the release comes from the removal, which also clears the
    // held flag and the count.
    scene.remove();
    EXPECT_EQ(trigger_names(scene.calls), (Names{"press", "release"}));
    EXPECT_FALSE(event->_click_held);
    EXPECT_EQ(event->current_count, 0);
    scene.remove();
    EXPECT_EQ(scene.calls.size(), 2u);

    // Nothing held: removal calls nothing.
    auto idle = make(2);
    // One frame out of two: the count is 1, no press was made, and so no release is owed.
    HeadEventScene quiet(idle, {"press", "release"});
    quiet.frame(kFace, kSmile);
    quiet.remove();
    EXPECT_TRUE(quiet.calls.empty());
}

TEST_F(MouthTriggerEventTest, RegistryBuildsTheSixClassesOnTheirGestures) {
    const std::pair<const char*, const char*> classes[] = {
        {"SmilingEvent", "smiling_gesture"},           {"FishFaceEvent", "fish_face_gesture"},
        {"OpenMouthEvent", "open_mouth_gesture"},      {"RaiseEyeBrowEvent", "raise_eye_brow_gesture"},
        {"RotationLeftEvent", "left_rotation_gesture"}, {"RotationRightEvent", "right_rotation_gesture"}};
    for (const auto& [type, gesture] : classes) {
        SCOPED_TRACE(type);
        // get_event returns a factory, which is then called with the parameters and the context. A
        // key parameter is accepted and does not change the trigger types.
        auto event = GestureEvents::get_event(type)(Value::map({{"key", Value("anything")}}), context);
        EXPECT_EQ(event->get_all_used_gestures(), NameSet{gesture});
        EXPECT_EQ(event->get_event_trigger_types(), (NameSet{"click", "press", "release"}));
        EXPECT_EQ(event->get_bodypart_types(), NameSet{"head"});
        EXPECT_NO_THROW(GestureEvents::get_event(type)(Value::map(), context));
    }
    // The shared class name has no entry of its own, so the lookup itself throws, before a factory
    // is called.
    EXPECT_THROW(GestureEvents::get_event("MouthTriggerEvent"), RuntimeError);
    EXPECT_THROW(GestureEvents::get_event("SmilingEvent")(Value::map({{"button", Value(1)}}), context), TypeError);
    root.erase("config.json", "events/mouth_events/trigger_count");
    EXPECT_THROW(SmilingEvent(), KeyError);
}

}  // namespace
}  // namespace vexmoro
