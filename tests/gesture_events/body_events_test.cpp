// The extremity trigger and exercise events, driven frame by frame as the model drives them, on a
// clock the test moves: which body gestures hold in each frame in, which triggers fire out.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "common/clock.hpp"
#include "common/errors.hpp"
#include "core/position_tracker.hpp"
#include "gesture_events/exercise_event.hpp"
#include "gesture_events/extremity_trigger_event.hpp"
#include "support/data_root.hpp"
#include "tools/config.hpp"
#include "model_drive.hpp"

namespace vexmoro {
namespace {

using testing::ScopedDataRoot;

// A position class without primitives that ignores the landmarks it is given. The scenes need a
// tracker to drive the model, but the gestures that hold come by name from frame(), so no position
// is ever worked out.
class NoPrimitives : public Position {
public:
    NoPrimitives(LandmarkMapPtr, const std::optional<NameSet>&) {}
    PrimitiveState get_primitive(const std::string&) const override { return std::nullopt; }
    NameSet get_primitives_names() const override { return {}; }
};

// Drives one event like the model, on a clock the test moves. Each fired trigger is written as
// one line: its name and its arguments.
class BodyEventScene {
public:
    // A recorder is installed for each trigger type before the event is attached, because setting
    // up already fires one: the first take() of a new scene returns a line such as
    // "set_extremity_circles". The recorders capture this, so the scene must not be copied or
    // moved, and the event must not fire once the scene is gone.
    explicit BodyEventScene(std::shared_ptr<SimpleGestureEvent> event) {
        TriggerFunctions funcs;
        for (const auto& name : event->get_event_trigger_types())
            funcs.emplace_back(name, [this, name](const std::vector<Value>& args) {
                // The arguments follow the name, each after one space, giving "triggered walk True
                // key_down 1 k"; a trigger called without arguments leaves its bare name, such as
                // "clear".
                std::string line = name;
                for (const auto& a : args) line += " " + a.str();
                fired.push_back(line);
            });
        event->set_trigger_functions(funcs);
        // The name "body" has to agree in three places: here, in the tracker given to drive_, and
        // in the keys that frame() builds.
        event->set_bodypart_names({{"body", "body"}});
        drive_.attach(std::move(event));
    }

    // One frame `seconds` after the previous one, with the named gestures holding.
    void frame(double seconds, const std::set<std::string>& holding) {
        // Time moves before the step, so the event sees the new gestures together with the new
        // time. The keys are built afresh on each call: a gesture left out of `holding` no longer
        // holds, and nothing carries over from the frame before.
        clock.advance(seconds);
        std::set<testing::ModelDrive::Key> keys;
        for (const auto& name : holding) keys.insert({"body", name});
        drive_.step(std::move(keys));
    }
    // Fired since the last call.
    std::vector<std::string> take() { return std::exchange(fired, {}); }
    bool active() const { return drive_.active(); }

    // Declared ahead of scoped_ and drive_ on purpose: members are destroyed in reverse order, so
    // the clock and the recorded lines outlive the drive and the scope that work with them.
    ManualClock clock{100.0};
    std::vector<std::string> fired;

private:
    ScopedClock scoped_{clock};
    testing::ModelDrive drive_{{{"body", std::make_shared<PositionTracker>("body", position_class<NoPrimitives>())}}};
};

using Lines = std::vector<std::string>;

// One frame of a script: the seconds since the frame before, the gestures holding in it, and the
// exact lines it must fire, in order. An empty list demands silence; it does not leave the frame
// unchecked.
struct Step {
    double seconds;
    std::set<std::string> holding;
    Lines fired;
};

// Empties the record after each frame, so a line that fires one frame early or late fails at the
// frame it belongs to. Lines recorded before the call would be charged to frame 0, so a test takes
// the set-up line first.
void play(BodyEventScene& scene, const std::vector<Step>& steps) {
    int n = 0;
    for (const auto& step : steps) {
        scene.frame(step.seconds, step.holding);
        EXPECT_EQ(scene.take(), step.fired) << "frame " << n;
        ++n;
    }
}

// Gives each test a data folder of its own with known timings and one extremity trigger. Exercises
// are added by the tests themselves through exercise().
class BodyEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With sequence_interval null, a repetition fires in the frame in which its state starts.
        // Tests about order, short losses or long holds put a number there before they build the
        // event, and then a state first has to be followed or ended in time.
        root.set_config("events/exercise_events", Value::map({{"exercise_release_interval", 0.5},
                                                              {"hold_key_down_interval", 0.25},
                                                              {"sequence_interval", Value()},
                                                              {"state_gap_interval", 0.2},
                                                              {"longest_hold_interval", 10.0}}));
        root.set_config("body_gestures/extremity_triggers",
                        Value::map({{"jump", Value::map({{"landmark", "nose_extremity"},
                                                         {"coordinates", Value::list({320, 60})},
                                                         {"activated", true},
                                                         {"action", "key_down"},
                                                         {"key", "w"}})}}));
    }
    // An exercise of the mode "no_equipment" with the given states (name -> activated).
    void exercise(const std::string& name, const std::string& action, const Value& count,
                  const std::vector<std::pair<std::string, bool>>& states) {
        // The states are entered in the order given, which is why they come as a vector of pairs:
        // an exercise of several states expects them in their configured order, and a sorted map
        // would change it.
        Value state_map = Value::map();
        for (const auto& [state, on] : states) state_map.as_map().set(state, Value::map({{"activated", on}}));
        root.set_config("body_gestures/exercises/no_equipment/" + name,
                        Value::map({{"states", state_map},
                                    {"activated", true},
                                    {"action", action},
                                    {"key", "k"},
                                    {"count_to_activate", count}}));
    }

    ScopedDataRoot root;
    RunContext context;
    const std::set<std::string> none{};
};

}  // namespace

TEST_F(BodyEventsTest, ExtremityTriggerCyclesWithHeldKeysAndCounts) {
    auto event = std::make_shared<ExtremityTriggerEvent>("jump");
    // The gesture's name is derived from the entry's: "jump" becomes "jump_extremity". Exercise
    // states work alike, "down" becoming "down_state".
    EXPECT_EQ(event->get_all_used_gestures(), NameSet{"jump_extremity"});
    BodyEventScene scene(event);
    EXPECT_EQ(scene.take(), Lines{"set_extremity_circles"});
    const std::set<std::string> in{"jump_extremity"};
    // The steps are sixteenths of a second or multiples of them, which a double holds exactly, so
    // the second frame lands on 0.25 s precisely and shows that the comparison is strict. At
    // 0.3125 s the key is repeated and the wait starts again: 0.125 is too short, 0.125 + 0.1875
    // is enough. The number in the lines counts finished reaches: 0 at the first trigger, 1 at its
    // release and at the next trigger.
    play(scene, {
                    {0.125, in, {"triggered jump key_down 0 w"}},
                    {0.25, in, {}},  // exactly the interval: not yet
                    {0.0625, in, {"held key_down w"}},
                    {0.125, in, {}},
                    {0.1875, in, {"held key_down w"}},
                    {0.125, none, {"released jump key_down 1 w"}},
                    {0.125, none, {}},
                    {0.125, in, {"triggered jump key_down 1 w"}},
                    {0.125, none, {"released jump key_down 2 w"}},
                });
    EXPECT_FALSE(scene.active());

    // Removed while reached: the key goes up with the count unchanged, then the circles go.
    scene.frame(0.1, in);
    scene.take();
    event->force_deactivate();
    EXPECT_EQ(scene.take(), (Lines{"released jump key_down 2 w", "clear"}));
    // The key is already up after the first removal, so a second one clears the circles again but
    // must not release the key twice.
    event->force_deactivate();
    EXPECT_EQ(scene.take(), Lines{"clear"});
}

// Two refusals with different messages: a field erased from an existing entry "is missing", while
// an entry that was never there has no JSON path. ADD_FAILURE is reached when a constructor
// returns instead of throwing.
TEST_F(BodyEventsTest, ExtremityTriggerNeedsItsEntry) {
    root.erase("config.json", "body_gestures/extremity_triggers/jump/action");
    try {
        ExtremityTriggerEvent event("jump");
        ADD_FAILURE();
    } catch (const KeyError& e) {
        EXPECT_EQ(e.what(), root.file("config.json") + ": body_gestures/extremity_triggers/jump/action is missing");
    }
    try {
        ExtremityTriggerEvent event("fly");
        ADD_FAILURE();
    } catch (const KeyError& e) {
        EXPECT_EQ(e.what(), root.file("config.json") + ": body_gestures/extremity_triggers/fly: JSON path does not exist");
    }
}

TEST_F(BodyEventsTest, ExerciseCountsRepetitionsAndMatchesEveryNth) {
    exercise("squat", "key_press", Value(3), {{"down", true}, {"up", false}});
    // Another set is chosen first, so that finding "no_equipment" afterwards proves that the
    // event's set-up changed it.
    context.set_exercise_set("equipment");
    auto event = std::make_shared<ExerciseEvent>(context, "squat", "no_equipment");
    EXPECT_EQ(event->get_all_used_gestures(), NameSet{"down_state"});
    BodyEventScene scene(event);
    EXPECT_EQ(scene.take(), Lines{"set_exercise_display"});
    EXPECT_EQ(context.exercise_set(), "no_equipment") << "set up chooses the exercise set";

    const std::set<std::string> down{"down_state"};
    // The 0.1 s pauses are shorter than state_gap_interval (0.2), yet each one separates two
    // repetitions, because without a sequence interval short losses are not bridged. With a count
    // of 3 the match is True at repetitions 1, 4, 7 and so on: (n - 1) % 3 == 0.
    for (int rep = 0; rep < 5; ++rep) {
        scene.frame(0.1, down);
        scene.frame(0.1, none);
    }
    EXPECT_EQ(scene.take(), (Lines{"triggered squat True key_press 1 k", "triggered squat False key_press 2 k",
                                   "triggered squat False key_press 3 k", "triggered squat True key_press 4 k",
                                   "triggered squat False key_press 5 k"}));
    EXPECT_FALSE(scene.active()) << "a key press ends with the state";
}

TEST_F(BodyEventsTest, ExerciseHoldsHeldStatesAndPutsOffAKeyDownRelease) {
    exercise("walk", "key_down", Value(1), {{"left", true}, {"right", true}});
    BodyEventScene scene(std::make_shared<ExerciseEvent>(context, "walk", "no_equipment"));
    scene.take();
    const std::set<std::string> left{"left_state"}, right{"right_state"};
    // The release interval is 0.5 s, counted from the first frame without the state. The key is
    // still repeated 0.3125 s into it; at 0.4375 s the other state comes and has to wait; at
    // 0.5625 s the old press is released and the waiting repetition fires, in that order, so the
    // key goes up before it goes down again.
    play(scene, {
                    {0.125, left, {"triggered walk True key_down 1 k"}},
                    {0.3125, left, {"held key_down k"}},
                    {0.125, none, {}},  // released: the hold starts
                    {0.3125, none, {"held key_down k"}},
                    {0.125, right, {}},  // a repetition during the hold waits for its end
                    {0.125, none, {"released key_down k", "triggered walk True key_down 2 k"}},
                });
    // The last frame pressed the key for the second repetition although no state holds any more,
    // so the event stays active until that press is released too.
    EXPECT_TRUE(scene.active());
}

TEST_F(BodyEventsTest, AnExerciseOfSeveralStatesCountsThemInOrderAndInTime) {
    // Configured order: up, down, side; each within a second of the one before. Between the states
    // the body is away for longer than a short loss.
    root.set_config("events/exercise_events/sequence_interval", 1.0);
    exercise("press", "key_press", Value(1), {{"up", true}, {"down", true}, {"side", true}});
    BodyEventScene scene(std::make_shared<ExerciseEvent>(context, "press", "no_equipment"));
    scene.take();
    const std::set<std::string> up{"up_state"}, down{"down_state"}, side{"side_state"};
    const Lines one{"triggered press True key_press 1 k"}, two{"triggered press True key_press 2 k"};
    // A state that cannot be counted yet is kept, and fires together with its successor: up waits,
    // and when down follows 0.4 s later both fire in one frame as 1 and 2. The order is a ring, so
    // up is due after side, but 1.6 s exceeds the allowed second; up then waits again and fires
    // with the next down as 4 and 5.
    play(scene, {
                    {0.1, down, {}},  // on its own: waits for the next in order
                    {0.1, none, {}},
                    {0.3, down, {}},  // the same again: out of turn, waits in its place
                    {0.1, none, {}},
                    {0.3, up, {}},    // up comes after side, not after down
                    {0.1, none, {}},
                    {0.3, down, {"triggered press True key_press 1 k", "triggered press True key_press 2 k"}},
                    {0.1, none, {}},
                    {0.3, side, {"triggered press True key_press 3 k"}},
                    {0.1, none, {}},
                    {1.5, up, {}},    // in order, but too late
                    {0.1, none, {}},
                    {0.3, down, {"triggered press True key_press 4 k", "triggered press True key_press 5 k"}},
                    {0.1, none, {}},
                    {0.3, none, {}},
                });
    EXPECT_FALSE(scene.active()) << "a state that waits is released like any other";
}

TEST_F(BodyEventsTest, AStateHeldThroughAShortLossOfTheBodyIsOneRepetition) {
    root.set_config("events/exercise_events/sequence_interval", 1.5);
    exercise("raise", "key_press", Value(1), {{"up", true}});
    BodyEventScene scene(std::make_shared<ExerciseEvent>(context, "raise", "no_equipment"));
    scene.take();
    // Arms up for a third of a second, one frame and then two frames without the whole body in
    // between (the ankles below the visibility gate), then down.
    const std::set<std::string> up{"up_state"};
    // The longer loss puts 0.1 s between two frames with the arms up, below the 0.2 s of
    // state_gap_interval, so all eleven frames make one hold.
    for (const auto& holding : {up, up, up, none, up, up, none, none, up, up, up}) scene.frame(1 / 30.0, holding);
    // Half a second without the state is longer than the gap, which is what finally ends the hold
    // and lets the single repetition be counted.
    for (int i = 0; i < 15; ++i) scene.frame(1 / 30.0, none);
    EXPECT_EQ(scene.take(), Lines{"triggered raise True key_press 1 k"});
    EXPECT_FALSE(scene.active());
}

TEST_F(BodyEventsTest, ARepetitionIsCountedWhenItsStateEndsWithinTheInterval) {
    root.set_config("events/exercise_events/sequence_interval", 1.5);
    root.set_config("events/exercise_events/longest_hold_interval", 1.5);
    exercise("squat", "key_press", Value(1), {{"down", true}});
    BodyEventScene scene(std::make_shared<ExerciseEvent>(context, "squat", "no_equipment"));
    scene.take();
    const std::set<std::string> down{"down_state"};
    // The end of a state is accepted once the body has been away for longer than the 0.2 s gap, so
    // the count comes one frame after the state is first absent. The first hold lasts about 0.7 s
    // and counts; the second passes the 1.5 s limit and is dropped without a line.
    play(scene, {
                    {0.1, down, {}},  // down: nothing yet
                    {0.6, down, {}},
                    {0.1, none, {}},  // up again
                    {0.3, none, {"triggered squat True key_press 1 k"}},
                    {0.1, down, {}},  // sitting down, and staying seated past the longest hold
                    {2.0, down, {}},
                    {0.1, none, {}},  // standing up again: no squat
                    {0.3, none, {}},
                    {0.5, none, {}},
                });
    EXPECT_FALSE(scene.active());
}

TEST_F(BodyEventsTest, ARepetitionHeldAtItsFarPointCountsOnceWhenThePersonComesBack) {
    // Held longer than the sequence interval allows between two states, within the longest hold.
    root.set_config("events/exercise_events/sequence_interval", 2.5);
    exercise("squat", "key_press", Value(1), {{"down", true}});
    BodyEventScene scene(std::make_shared<ExerciseEvent>(context, "squat", "no_equipment"));
    scene.take();
    const std::set<std::string> down{"down_state"};
    int n = 0;
    // Two holds within the 10 s limit and one beyond it. All three are longer than the sequence
    // interval of 2.5 s, which must not be what limits a hold.
    for (const double held : {3.0, 9.5, 10.5}) {
        scene.frame(0.1, down);
        // Adding 0.1 repeatedly gathers rounding errors, so the bound sits half a step below the
        // target: for 3.0 the loop runs exactly 30 frames.
        for (double t = 0; t < held - 0.05; t += 0.1) scene.frame(0.1, down);
        EXPECT_EQ(scene.take(), Lines{}) << "held " << held << " s: nothing while it lasts";
        scene.frame(0.1, none);
        scene.frame(0.3, none);
        // ++n is evaluated only in the counted branch, so the hold of 10.5 s leaves the expected
        // number alone.
        const Lines counted = held < 10 ? Lines{"triggered squat True key_press " + std::to_string(++n) + " k"} : Lines{};
        EXPECT_EQ(scene.take(), counted) << "held " << held << " s";
        EXPECT_FALSE(scene.active());
    }
}

TEST_F(BodyEventsTest, RemovingAnExerciseReleasesWhatItHolds) {
    exercise("walk", "key_down", Value(1), {{"left", true}, {"right", true}});
    // During a release hold no state is activated any more, yet the key is still down.
    auto holding = std::make_shared<ExerciseEvent>(context, "walk", "no_equipment");
    BodyEventScene scene(holding);
    scene.frame(0.1, {"left_state"});
    scene.frame(0.1, none);
    scene.take();
    holding->force_deactivate();
    EXPECT_EQ(scene.take(), (Lines{"released key_down k", "clear"}));

    // Both states start in the same frame and each presses the key, so removal owes one release
    // per state, ahead of the single clear.
    auto both = std::make_shared<ExerciseEvent>(context, "walk", "no_equipment");
    BodyEventScene two(both);
    two.frame(0.1, {"left_state", "right_state"});
    two.take();
    both->force_deactivate();
    EXPECT_EQ(two.take(), (Lines{"released key_down k", "released key_down k", "clear"}));
}

// A state that is switched off is not listened for, so an exercise with no other state is valid
// but never becomes active. Bad counts and missing keys are refused by the constructor, before any
// frame is run.
TEST_F(BodyEventsTest, ExerciseConfigurationIsCheckedWhenBuilt) {
    exercise("off", "key_press", Value(1), {{"a", false}});
    auto off = std::make_shared<ExerciseEvent>(context, "off", "no_equipment");
    EXPECT_TRUE(off->get_all_used_gestures().empty());
    BodyEventScene scene(off);
    scene.frame(0.1, {"a_state"});
    EXPECT_FALSE(scene.active());
    EXPECT_EQ(scene.take(), Lines{"set_exercise_display"});

    // Zero, negative, fractional and text values are refused alike. The text keeps its quotes in
    // the message, which tells "3" from the valid number 3.
    for (const auto& [count, shown] : std::vector<std::pair<Value, std::string>>{
             {Value(0), "0"}, {Value(-2), "-2"}, {Value(1.5), "1.5"}, {Value("3"), "\"3\""}}) {
        exercise("bad", "key_press", count, {{"a", true}});
        try {
            ExerciseEvent event(context, "bad", "no_equipment");
            ADD_FAILURE() << shown;
        } catch (const ValueError& e) {
            EXPECT_EQ(e.what(), root.file("config.json") + ": body_gestures/exercises/no_equipment/bad/count_to_activate "
                                "must be a whole number of at least 1, not " + shown);
        }
    }
    // Every refusal names the file and the place in it, escaped as a terminal may print it.
    const std::string exercises = root.file("config.json") + ": body_gestures/exercises/no_equipment";
    // `name` is the exercise asked for and `erased` the path removed first, relative to the
    // exercise set; it is empty where the exercise itself is unknown.
    struct Missing {
        std::string name, erased, message;
    };
    const std::vector<Missing> missing{
        {"cart\x1b" "wheel", "", exercises + ": JSON path does not exist: no exercise 'cart\\x1bwheel'"},
        {"bad", "bad/states", exercises + "/bad/states is missing"},
        {"bad", "bad/states/a/activated", exercises + "/bad/states/a/activated is missing"},
        {"bad", "bad/key", exercises + "/bad/key is missing"},
    };
    for (const Missing& m : missing) {
        // Writing the whole entry again restores what the previous round erased, so exactly one
        // thing is wrong in each case.
        exercise("bad", "key_press", Value(1), {{"a", true}});
        if (!m.erased.empty()) root.erase("config.json", "body_gestures/exercises/no_equipment/" + m.erased);
        try {
            ExerciseEvent event(context, m.name, "no_equipment");
            ADD_FAILURE() << m.message;
        } catch (const KeyError& e) {
            EXPECT_EQ(e.what(), m.message);
        }
    }
}

}  // namespace vexmoro
