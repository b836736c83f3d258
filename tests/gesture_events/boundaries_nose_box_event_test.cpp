/*
 * Checks the spoken commands that set two opposite corners of the nose's range, or reset them.
 * Each direction has an event and a scene of its own, and the events know of each other's corners
 * only through the shared settings. A command takes the nose's position as its corner; once both
 * corners are set, the call carries true, their centre and an adjustment derived from their
 * horizontal distance. Until then it carries false, a zero centre and 1. The settings change in
 * memory, and the configuration file must stay as it was.
 */
#include "core/run_context.hpp"
#include "gesture_events/boundaries_nose_box_event.hpp"

#include <gtest/gtest.h>

#include "gesture_events/event_registry.hpp"
#include "head_event_scene.hpp"
#include "support/data_root.hpp"
#include "tools/config.hpp"

namespace vexmoro {
namespace {

using testing::HeadEventScene;

const std::set<std::string> kFace{"nose_position_gesture"};
Value pair(double x, double y) { return Value::list({Value(x), Value(y)}); }
// Reads the setting afresh on each call, so a test sees what an event has just written.
Value setting(const std::string& key) { return Config::getinstance().get_data("events/nose_tracking/" + key); }

// One event per direction, as the events file has them, sharing the corners through the settings.
class BoundsTest : public ::testing::Test {
protected:
    // Corners at [0, 0] mean "not set yet". The settings are written before the events are built,
    // because the constructor already refuses to run without bound_sensitivity.
    void SetUp() override {
        root.set_config("events/nose_tracking/bound_sensitivity", 1.5);
        root.set_config("events/nose_tracking/nose_box_up_left_bound", pair(0, 0));
        root.set_config("events/nose_tracking/nose_box_bot_right_bound", pair(0, 0));
        root.set_config("events/nose_tracking/nose_box_centre_X", 0.5);
        root.set_config("events/nose_tracking/nose_box_centre_Y", 0.5);
        root.set_config("events/nose_tracking/nose_box_percentage_size", 0.03);
        root.set_config("events/nose_tracking/scaling_factor", 300);
        for (const char* d : {"left", "right", "reset"}) {
            const std::string phrase = std::string(d) + " corner";
            scenes.emplace(d, std::make_unique<HeadEventScene>(std::make_shared<BoundariesNoseBoxEvent>(phrase, d),
                                                               std::vector<std::string>{phrase}));
        }
    }
    // Says the command with the nose at (x, y), then lets the speech gesture end.
    std::vector<Value> say(const std::string& direction, double x, double y) {
        HeadEventScene& scene = *scenes.at(direction);
        // Exactly one call is expected over both frames. The second frame, without the phrase, is
        // what allows the same command to be given again, as the worked sequence does with "left"
        // three times.
        const std::size_t before = scene.calls.size();
        scene.frame(std::make_pair(x, y), kFace, {direction + " corner"});
        scene.frame(std::make_pair(x, y), kFace);
        EXPECT_EQ(scene.calls.size(), before + 1);
        // Guards back(), which is undefined on an empty vector: a command that did not fire
        // returns no arguments, and the test goes on to report that.
        return scene.calls.size() > before ? scene.calls.back().args : std::vector<Value>{};
    }
    // Declared before the scenes, so the data folder is destroyed after the events that use it.
    testing::ScopedDataRoot root;
    RunContext context;
    std::map<std::string, std::unique_ptr<HeadEventScene>> scenes;
};

TEST_F(BoundsTest, CornersCentreAndAdjustmentFollowTheWorkedSequence) {
    const std::string file_before = root.read_file("config.json");
    struct Step {
        const char* direction;
        double x, y;
        Value up_left, bot_right;
        std::vector<Value> args;
    };
    // The adjustment is the width times the sensitivity of 1.5, capped at 1: 0.5 gives 0.75, 0.625
    // gives 0.9375, and 0.6875 would give 1.03125 and becomes 1. The centre is the mean of the
    // corners, as in (0.125 + 0.75) / 2 = 0.4375. These fractions are exact in binary, so
    // comparing for equality works.
    const Step steps[] = {
        {"right", 0.75, 0.75, pair(0, 0), pair(0.75, 0.75), {Value(false), pair(0, 0), Value(1)}},
        {"left", 0.25, 0.25, pair(0.25, 0.25), pair(0.75, 0.75), {Value(true), pair(0.5, 0.5), Value(0.75)}},
        {"left", 0.125, 0.25, pair(0.125, 0.25), pair(0.75, 0.75), {Value(true), pair(0.4375, 0.5), Value(0.9375)}},
        {"left", 0.0625, 0.25, pair(0.0625, 0.25), pair(0.75, 0.75), {Value(true), pair(0.40625, 0.5), Value(1)}},
        {"reset", 0.5, 0.5, pair(0, 0), pair(0, 0), {Value(true), pair(0.5, 0.5), Value(1)}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << s.direction << " " << s.x);
        const auto args = say(s.direction, s.x, s.y);
        EXPECT_EQ(args, s.args);
        EXPECT_EQ(setting("nose_box_up_left_bound"), s.up_left);
        EXPECT_EQ(setting("nose_box_bot_right_bound"), s.bot_right);
    }
    EXPECT_EQ(setting("nose_box_centre_X"), Value(0.40625));  // reset leaves the centre alone
    EXPECT_EQ(setting("nose_box_percentage_size"), Value(0.04));
    EXPECT_EQ(setting("scaling_factor"), Value(400));
    EXPECT_EQ(root.read_file("config.json"), file_before);  // memory only
}

TEST_F(BoundsTest, FirstCornerRepeatsAndRightAfterLeft) {
    EXPECT_EQ(say("left", 0.2, 0.3), (std::vector<Value>{Value(false), pair(0, 0), Value(1)}));
    // Repeating a corner replaces it and does not count as the second one, so the centre stays at
    // 0.5 until "right" is said.
    EXPECT_EQ(say("left", 0.1, 0.2), (std::vector<Value>{Value(false), pair(0, 0), Value(1)}));
    EXPECT_EQ(setting("nose_box_up_left_bound"), pair(0.1, 0.2));
    EXPECT_EQ(setting("nose_box_centre_X"), Value(0.5));
    const auto args = say("right", 0.1, 0.6);  // same x: no adjustment left
    EXPECT_EQ(args, (std::vector<Value>{Value(true), pair(0.1, 0.4), Value(0.0)}));
    EXPECT_EQ(setting("nose_box_bot_right_bound"), pair(0.1, 0.6));
    EXPECT_EQ(setting("nose_box_centre_Y"), Value(0.4));
}

TEST_F(BoundsTest, NoFaceNoWriteAndCornerAtZeroCountsAsUnset) {
    HeadEventScene& left = *scenes.at("left");
    // The phrase comes without a face, then the face without the phrase. Both must hold in the
    // same frame, so nothing fires and no corner is stored.
    left.frame(std::nullopt, {}, {"left corner"});
    left.frame(std::make_pair(0.2, 0.2), kFace);
    EXPECT_TRUE(left.calls.empty());
    EXPECT_EQ(setting("nose_box_up_left_bound"), pair(0, 0));

    say("right", 0.0, 0.0);  // recorded at [0, 0]: still unset
    EXPECT_EQ(say("left", 0.3, 0.3), (std::vector<Value>{Value(false), pair(0, 0), Value(1)}));
}

TEST_F(BoundsTest, RegistryTakesPhraseAndDirection) {
    auto event = GestureEvents::get_event("BoundariesNoseBoxEvent")(
        Value::map({{"phrase", Value("box left")}, {"direction", Value("left")}}), context);
    EXPECT_EQ(event->get_all_used_gestures(), (NameSet{"box left", "nose_position_gesture"}));
    EXPECT_EQ(event->get_event_trigger_types(), NameSet{"box left"});
    // Leaving out the direction is a TypeError, as for a missing argument; a missing setting is a
    // KeyError.
    EXPECT_THROW(GestureEvents::get_event("BoundariesNoseBoxEvent")(Value::map({{"phrase", Value("x")}}), context), TypeError);
    root.erase("config.json", "events/nose_tracking/bound_sensitivity");
    EXPECT_THROW(BoundariesNoseBoxEvent("a", "left"), KeyError);
}

}  // namespace
}  // namespace vexmoro
