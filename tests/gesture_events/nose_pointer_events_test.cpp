// The nose pointer, the nose-box joystick (with and without its drawing) and the voice-placed
// nose-box centre.
#include <gtest/gtest.h>

#include "core/run_context.hpp"
#include "gesture_events/event_registry.hpp"
#include "gesture_events/move_nose_box_event.hpp"
#include "gesture_events/nose_direction_tracking_event.hpp"
#include "gesture_events/nose_direction_tracking_event_nose_box.hpp"
#include "gesture_events/nose_tracking_event.hpp"
#include "head_event_scene.hpp"
#include "support/data_root.hpp"
#include "tools/config.hpp"

namespace vexmoro {
namespace {

using testing::HeadEventScene;
using testing::trigger_names;
using Names = std::vector<std::string>;
using Nose = HeadEventScene::Nose;

// Passed with a nose position for a frame with a face; a frame without one gets std::nullopt and
// an empty set.
const std::set<std::string> kFace{"nose_position_gesture"};

Nose at(double x, double y) { return std::make_pair(x, y); }
// One argument holding both coordinates, as nose_box and the centre placement receive them. The
// move trigger gets two separate numbers instead.
Value pair(double x, double y) { return Value::list({Value(x), Value(y)}); }

class NoseEventTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The size is measured from the centre to each edge, so with 0.04 the box spans 0.46 to
        // 0.54 on both axes. The speed is the distance beyond the edge times 400.
        root.set_config("events/nose_tracking/scaling_factor", 400);
        root.set_config("events/nose_tracking/nose_box_percentage_size", 0.04);
        root.set_config("events/nose_tracking/nose_box_centre_X", 0.5);
        root.set_config("events/nose_tracking/nose_box_centre_Y", 0.5);
    }
    testing::ScopedDataRoot root;
    RunContext context;
};

TEST_F(NoseEventTest, PointerMovesEveryFrameWithAFaceAndHidesTheAreaOnRemoval) {
    HeadEventScene scene(std::make_shared<NoseTrackingEvent>(), {"move", "level_change"});
    // Dividing by 99.0 lets x run from 0 to exactly 1 and y from 1 to 0 over 100 frames, so the
    // extremes of the frame are checked to pass through unscaled.
    for (int i = 0; i < 100; ++i) scene.frame(at(i / 99.0, 1.0 - i / 99.0), kFace);
    ASSERT_EQ(scene.calls.size(), 100u);
    EXPECT_EQ(scene.calls[0].args, (std::vector<Value>{Value(0.0), Value(1.0)}));
    EXPECT_EQ(scene.calls[99].args, (std::vector<Value>{Value(1.0), Value(0.0)}));
    scene.frame(std::nullopt, {});  // face lost: no move
    scene.frame(at(0.25, 0.75), kFace);
    ASSERT_EQ(scene.calls.size(), 101u);
    EXPECT_EQ(scene.calls.back().args, (std::vector<Value>{Value(0.25), Value(0.75)}));
    scene.remove();
    EXPECT_EQ(scene.calls.back().trigger, "level_change");
    EXPECT_TRUE(scene.calls.back().args.empty());

    // Removal calls level_change even when the pointer never saw a face and so never moved.
    HeadEventScene unseen(std::make_shared<NoseTrackingEvent>(), {"move", "level_change"});
    unseen.frames(3, std::nullopt, {});
    unseen.remove();
    EXPECT_EQ(trigger_names(unseen.calls), Names{"level_change"});

    // The trigger name is checked when it is bound: click is not one of this event's triggers and
    // is refused.
    auto event = GestureEvents::get_event("NoseTrackingEvent")(Value::map(), context);
    EXPECT_THROW(event->set_trigger_functions({{"click", HandlerAction()}}), RuntimeError);
}

TEST_F(NoseEventTest, NoseBoxJoystickMovesByTheDistanceBeyondTheBox) {
    HeadEventScene scene(std::make_shared<NoseDirectionTrackingEventNoseBox>(), {"move", "nose_box", "remove_nose_box"});
    // Within the box on both axes this event still calls move, with zeros, and then hands the nose
    // position to the drawing.
    scene.frame(at(0.52, 0.49), kFace);  // inside
    ASSERT_EQ(trigger_names(scene.calls), (Names{"move", "nose_box"}));
    EXPECT_EQ(scene.calls[0].args, (std::vector<Value>{Value(0.0), Value(0.0)}));
    EXPECT_EQ(scene.calls[1].args, std::vector<Value>{pair(0.52, 0.49)});

    scene.calls.clear();
    // On x, 0.3 is 0.16 short of the edge at 0.46, giving -0.16 * 400 = -64. On y, 0.56 is 0.02
    // past the edge at 0.54, giving 8. The right gesture goes with a small x, hence the minus
    // sign.
    scene.frame(at(0.3, 0.56), {"nose_position_gesture", "nose_right_gesture", "nose_down_gesture"});
    ASSERT_EQ(scene.calls.size(), 2u);
    EXPECT_NEAR(scene.calls[0].args[0].as_float(), -64, 1e-9);
    EXPECT_NEAR(scene.calls[0].args[1].as_float(), 8, 1e-9);
    EXPECT_EQ(scene.calls[1].args, std::vector<Value>{pair(0.3, 0.56)});

    // The box is followed as it is changed while the joystick runs: centre, scaling and size.
    Config::getinstance().get_editor().update("events/nose_tracking/nose_box_centre_X", Value(0.4));
    // Both values change under a running event. The nose is then 0.1 from the centre at 0.4 and
    // 0.06 beyond the edge, so the speed is -60; doubling the size to 0.08 below leaves 0.02 and a
    // speed of -20.
    Config::getinstance().get_editor().update("events/nose_tracking/scaling_factor", Value(1000));
    scene.calls.clear();
    scene.frame(at(0.3, 0.5), {"nose_position_gesture", "nose_right_gesture"});
    EXPECT_NEAR(scene.calls[0].args[0].as_float(), -1000 * (0.1 - 0.04), 1e-9);
    // No vertical gesture is held, so this axis is exactly 0 and needs no tolerance.
    EXPECT_EQ(scene.calls[0].args[1], Value(0.0));
    Config::getinstance().get_editor().update("events/nose_tracking/nose_box_percentage_size", Value(0.08));
    scene.calls.clear();
    scene.frame(at(0.3, 0.5), {"nose_position_gesture", "nose_right_gesture"});
    EXPECT_NEAR(scene.calls[0].args[0].as_float(), -1000 * (0.1 - 0.08), 1e-9);

    // Face lost: nothing, also not the drawing's removal.
    scene.calls.clear();
    scene.frame(std::nullopt, {});
    EXPECT_TRUE(scene.calls.empty());
    scene.remove();
    EXPECT_EQ(trigger_names(scene.calls), Names{"remove_nose_box"});

    // The trigger that removes the drawing may stay unbound; removal then calls nothing.
    HeadEventScene partial(std::make_shared<NoseDirectionTrackingEventNoseBox>(), {"move", "nose_box"});
    partial.frame(at(0.5, 0.5), kFace);
    partial.remove();
    EXPECT_EQ(trigger_names(partial.calls), (Names{"move", "nose_box"}));
}

TEST_F(NoseEventTest, JoystickWithoutDrawingMeasuresFromTheFrameMiddle) {
    HeadEventScene scene(std::make_shared<NoseDirectionTrackingEvent>(), {"move"});
    scene.frame(at(0.5, 0.5), kFace);  // inside: inactive
    EXPECT_TRUE(scene.calls.empty());
    EXPECT_FALSE(scene.active());
    // Same nose and gestures as in the nose-box test, and the same speeds, because the box centre
    // there is the frame middle too.
    scene.frame(at(0.3, 0.56), {"nose_position_gesture", "nose_right_gesture", "nose_down_gesture"});
    ASSERT_EQ(scene.calls.size(), 1u);
    EXPECT_NEAR(scene.calls[0].args[0].as_float(), -64, 1e-9);
    EXPECT_NEAR(scene.calls[0].args[1].as_float(), 8, 1e-9);
    // With the box moved to x 0.6, a nose at 0.5 is right of the box's edge yet at the middle.
    scene.frame(at(0.5, 0.5), {"nose_right_gesture"});
    // The right gesture measures from the edge at 0.5 - 0.04 = 0.46, so a nose at 0.5 gives 0.04 *
    // 400 = 16. The sign follows the position, not the gesture.
    EXPECT_NEAR(scene.calls[1].args[0].as_float(), 16, 1e-9);
    scene.remove();
    EXPECT_EQ(scene.calls.size(), 2u);
}

TEST_F(NoseEventTest, VoicePlacedCentreOnStartAndOnEachPhrase) {
    const std::string phrase = "centre nose box";
    // Each scene needs a new event, because the automatic placement is made once in an event's
    // life.
    auto make = [&] { return std::make_shared<MoveNoseBoxEvent>(phrase); };
    {
        // Added while a face is tracked and nobody speaks: one placement, at once.
        HeadEventScene scene(make(), {phrase});
        scene.frames(5, at(0.4, 0.6), kFace);
        ASSERT_EQ(scene.calls.size(), 1u);
        EXPECT_EQ(scene.calls[0].args, std::vector<Value>{pair(0.4, 0.6)});
    }
    {
        // No face at first: the placement waits for it; a phrase without a face does nothing.
        HeadEventScene scene(make(), {phrase});
        scene.frames(3, std::nullopt, {});
        // The phrase is not stored for later: when the face appears there is one call, from the
        // automatic placement.
        scene.frame(std::nullopt, {}, {phrase});
        EXPECT_TRUE(scene.calls.empty());
        scene.frame(at(0.3, 0.3), kFace);
        scene.frames(2, at(0.3, 0.3), kFace);
        ASSERT_EQ(scene.calls.size(), 1u);
        // Three recognitions, each with its own frame's nose.
        for (double x : {0.1, 0.2, 0.7}) {
            scene.frame(at(x, 0.5), kFace, {phrase});
            // A frame without the phrase ends it, so that the next pass counts as a new
            // recognition. With the automatic placement this makes 1 + 3 = 4 calls.
            scene.frame(at(x, 0.5), kFace);
        }
        ASSERT_EQ(scene.calls.size(), 4u);
        EXPECT_EQ(scene.calls[3].args, std::vector<Value>{pair(0.7, 0.5)});
        // Face lost in the frame of the phrase: nothing.
        scene.frame(std::nullopt, {}, {phrase});
        EXPECT_EQ(scene.calls.size(), 4u);
    }
    {
        // Phrase in the very frame of the automatic placement: one call for both.
        HeadEventScene scene(make(), {phrase});
        scene.frame(at(0.45, 0.55), kFace, {phrase});
        // Further frames with the face show that no second placement is left waiting.
        scene.frames(3, at(0.45, 0.55), kFace);
        EXPECT_EQ(scene.calls.size(), 1u);
    }
    auto event = make();
    // The phrase is itself a gesture name, used beside the nose position, and it is also the name
    // of the trigger, so binding move is refused.
    EXPECT_EQ(event->get_all_used_gestures(), (NameSet{phrase, "nose_position_gesture"}));
    EXPECT_THROW(event->set_trigger_functions({{"move", HandlerAction()}}), RuntimeError);
    // This event takes no body-part names, not even head.
    EXPECT_THROW(event->set_bodypart_names({{"head", "head"}}), RuntimeError);
    EXPECT_NO_THROW(GestureEvents::get_event("MoveNoseBoxEvent")(Value::map({{"phrase", Value(phrase)}}), context));
}

}  // namespace
}  // namespace vexmoro
