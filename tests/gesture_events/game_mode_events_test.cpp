// The walking, shooter and gamepad game modes: per event a table of frames (which gestures are
// active, how much time passed) and the triggers fired with their arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "common/clock.hpp"
#include "common/errors.hpp"
#include "gesture_events/event_registry.hpp"
#include "gesture_events/extremity_walking_event.hpp"
#include "gesture_events/fps_event.hpp"
#include "gesture_events/gamepad_event.hpp"
#include "support/data_root.hpp"
#include "support/error_message.hpp"
#include "tools/config.hpp"

namespace vexmoro {
namespace {

using testing::message_of;

// Shooter and gamepad modes share their code but neither family descends from the other; each
// Mode 3 is its family's Mode 1 with fixed keys.
template <class Base, class Mode1, class Mode2, class Mode3>
constexpr bool family_shape = std::is_base_of_v<ExtremityWalkingEvent, Base> && std::is_base_of_v<Base, Mode1> &&
                              std::is_base_of_v<Base, Mode2> && std::is_base_of_v<Mode1, Mode3>;
static_assert(family_shape<FpsModeEvent, FpsMode1Event, FpsMode2Event, FpsMode3Event>);
static_assert(family_shape<GamepadModeEvent, GamepadMode1Event, GamepadMode2Event, GamepadMode3Event>);
static_assert(!std::is_base_of_v<FpsModeEvent, GamepadModeEvent> && !std::is_base_of_v<GamepadModeEvent, FpsModeEvent>);

using Active = std::set<std::string>;
const std::string L = "walking_left_state", R = "walking_right_state";

struct Frame {
    double dt;      // seconds since the previous frame
    Active active;  // gestures active in this frame
    std::vector<std::string> fired;  // triggers fired by the update, "name(arg, arg)"
};

std::string show(const Value& v) {
    if (v.is_list()) {
        std::string out = "[";
        for (const auto& x : v.as_list()) out += (out.size() > 1 ? "," : "") + show(x);
        return out + "]";
    }
    if (v.is_none()) return "-";
    if (v.is_text()) return v.as_text();
    return v.repr();
}

class GameModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        root.set_config("events/extremity_walking",
                        Value::map({{"up_key", Value("w")}, {"down_key", Value("s")}, {"left_key", Value("a")},
                                    {"right_key", Value("d")}}));
        root.set_config("events/exercise_events/exercise_release_interval", 1.0);
        root.set_config("events/exercise_events/hold_key_down_interval", 0.25);
        root.set_config("events/exercise_events/steering_dwell_interval", 0.0);
        // Longer than any state the tables hold, but where a test says otherwise.
        root.set_config("events/exercise_events/longest_step_interval", 2.0);
        for (const char* section : {"events/fps_mode_keys", "events/gamepad_mode_keys"}) {
            root.set_config(std::string(section) + "/walking_extremities",
                            Value::map({{"up_walking_extremity", Value("w")}, {"down_walking_extremity", Value("s")},
                                        {"left_walking_extremity", Value("a")},
                                        {"right_walking_extremity", Value("d")}}));
            root.set_config(std::string(section) + "/button_extremities",
                            Value::map({{"start_key_extremity", Value("enter")}, {"quit_key_extremity", Value("esc")}}));
        }
    }

    // Binds every trigger to a recorder, runs set-up, then the frames, and answers what each
    // frame's update fired; what removing the event fires is left in `fired`.
    std::vector<std::vector<std::string>> play(const std::shared_ptr<ExtremityWalkingEvent>& event,
                                               const std::vector<Frame>& frames, bool check_set_up = true) {
        TriggerFunctions funcs;
        for (const auto& t : event->get_event_trigger_types())
            funcs.push_back({t, [this, t](const std::vector<Value>& args) {
                                 std::string s = t + "(";
                                 for (std::size_t i = 0; i < args.size(); ++i) s += (i ? ", " : "") + show(args[i]);
                                 fired.push_back(s + ")");
                             }});
        event->set_trigger_functions(funcs);
        event->set_up();
        if (check_set_up) fired.clear();
        std::vector<std::vector<std::string>> out;
        for (const Frame& frame : frames) {
            clock.advance(frame.dt);
            for (auto& [name, slot] : event->get_all_gestures()["body"])
                slot = frame.active.count(name) ? std::make_shared<Gesture>(name, PositionChecker(), nullptr) : nullptr;
            fired.clear();
            // As the model does: an event with nothing to follow sees no update.
            if (event->get_state()) event->update();
            out.push_back(fired);
        }
        fired.clear();
        event->force_deactivate();
        return out;
    }

    // play, expecting each frame's triggers.
    void run(const std::shared_ptr<ExtremityWalkingEvent>& event, const std::vector<Frame>& frames,
             bool check_set_up = true) {
        const auto got = play(event, frames, check_set_up);
        for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(got[i], frames[i].fired) << "frame " << i;
    }

    testing::ScopedDataRoot root;
    RunContext context;
    ManualClock clock{100.0};
    ScopedClock scoped{clock};
    std::vector<std::string> fired;
};

TEST_F(GameModeTest, WalkingHoldsTheCurrentKeyAndTheTriggersSwitchIt) {
    auto event = construct_event<ExtremityWalkingEvent>(context);
    run(event, {
        {0.1, {L}, {"walking_triggered(1, w)"}},      // the counter shows the count after the step
        {0.2, {L}, {}},
        {0.2, {L}, {"held(w)"}},                       // more than 0.3 s since the step
        {0.1, {}, {}},                                  // after-release phase begins
        {0.1, {R}, {"held(w)", "walking_triggered(2, w)"}},  // a step in the phase: held, and counted
        {0.4, {R}, {"held(w)"}},
        // A trigger while the key is down: the old key goes up, the new one is held from now on.
        {0.1, {R, "left_walking_extremity"}, {"walking_released(w)", "extremity_triggered(left_walking, 0)"}},
        {0.2, {R}, {"held(a)", "extremity_released(left_walking, 1)"}},
        {0.2, {}, {}},                                  // the step ends: the phase runs on from here
        {0.5, {}, {"held(a)"}},
        {1.0, {}, {"walking_released(a)"}},            // one second after the last step ended
        {0.1, {R}, {"walking_triggered(3, a)"}},
    });
    // Removing the event while walking lets the key up.
    EXPECT_EQ(fired, (std::vector<std::string>{"walking_released(a)", "clear()"}));
    EXPECT_EQ(context.exercise_set(), "no_equipment");
}

TEST_F(GameModeTest, WalkingHoldsTheKeyThroughEveryStepAndLetsItGoAReleaseIntervalAfterTheLast) {
    // Steps of 0.4 s, 0.5 s apart, for longer than the release interval (1 s here): the key stays
    // down, every step counts, and the key goes up one interval after the last step ended.
    auto event = construct_event<ExtremityWalkingEvent>(context);
    run(event, {
        {0.1, {L}, {"walking_triggered(1, w)"}},
        {0.3, {L}, {"held(w)"}},
        {0.1, {}, {}},
        {0.5, {R}, {"held(w)", "walking_triggered(2, w)"}},
        {0.4, {R}, {"held(w)"}},
        {0.1, {}, {}},
        {0.5, {L}, {"held(w)", "walking_triggered(3, w)"}},
        {0.1, {}, {}},  // the last step ends
        {0.3, {}, {"held(w)"}},
        {0.5, {}, {"held(w)"}},
        {0.3, {}, {"walking_released(w)"}},
    });
    EXPECT_EQ(fired, std::vector<std::string>{"clear()"});
}

TEST_F(GameModeTest, AStepThatBeginsJustAsTheReleaseIntervalEndsKeepsTheKeyDown) {
    auto event = construct_event<ExtremityWalkingEvent>(context);
    run(event, {
        {0.1, {L}, {"walking_triggered(1, w)"}},
        {0.1, {}, {}},
        {1.0, {R}, {"held(w)", "walking_triggered(2, w)"}},  // no key up and down again in one frame
        {0.1, {}, {}},
        {1.0, {}, {"walking_released(w)"}},
    });
}

TEST_F(GameModeTest, AWalkingStateHeldLongerThanAStepLetsTheKeyGoUntilItEnds) {
    // Sitting down reads as a lifted knee that never comes down: no walk.
    root.set_config("events/exercise_events/longest_step_interval", 1.2);
    auto event = construct_event<ExtremityWalkingEvent>(context);
    run(event, {
        {0.1, {L}, {"walking_triggered(1, w)"}},
        {0.5, {L}, {"held(w)"}},
        {0.5, {L}, {"held(w)"}},
        {0.3, {L}, {"walking_released(w)"}},  // 1.3 s: longer than any step
        {0.5, {L}, {}},
        {2.0, {L}, {}},
        {0.1, {}, {}},                        // standing up: no release phase, the key is up
        {1.5, {}, {}},
        {0.1, {R}, {"walking_triggered(2, w)"}},  // stepping again walks again
        {0.3, {R}, {"held(w)"}},
    });
    EXPECT_EQ(fired, (std::vector<std::string>{"walking_released(w)", "clear()"}));
}

TEST_F(GameModeTest, ASteeringCircleSteersOnlyWhenTheHandStaysInIt) {
    root.set_config("events/exercise_events/steering_dwell_interval", 0.3);
    auto event = construct_event<ExtremityWalkingEvent>(context);
    const std::string left = "left_walking_extremity";
    run(event, {
        {0.1, {L}, {"walking_triggered(1, w)"}},
        {0.1, {L, left}, {}},  // a hand swinging through the circle
        {0.1, {L, left}, {}},
        {0.1, {L}, {"held(w)"}},
        {0.1, {L, left}, {}},  // held there
        {0.2, {L, left}, {"held(w)"}},
        {0.15, {L, left}, {"walking_released(w)", "extremity_triggered(left_walking, 0)"}},
        {0.1, {L}, {"extremity_released(left_walking, 1)"}},
    });
}

TEST_F(GameModeTest, AHandThatPassesACircleTwiceWithNothingElseGoingOnInBetweenSteersNothing) {
    // An arm stretched over the head passes the circle on the way up and again on the way down;
    // between the two the event follows nothing and sees no frame.
    root.set_config("events/exercise_events/steering_dwell_interval", 0.3);
    auto event = construct_event<ExtremityWalkingEvent>(context);
    const std::string up = "up_walking_extremity";
    run(event, {
        {0.1, {up}, {}},
        {0.1, {up}, {}},
        {0.1, {}, {}},
        {2.0, {up}, {}},
        {0.1, {up}, {}},
        {0.1, {}, {}},
        {0.1, {up}, {}},  // and now held there
        {0.2, {up}, {}},
        {0.15, {up}, {"extremity_triggered(up_walking, 0)"}},
    });
}

TEST_F(GameModeTest, AGestureTheWalkingGameOnlyWatchesFiresNothingAndWakesNothing) {
    // The events file adds the squat so that a seated person's bent legs are classified as one,
    // not as a step: the squat itself neither presses, steers nor keeps the event awake.
    const std::string squat = "squat_down_state";
    NameSet types = ExtremityWalkingEvent::default_gesture_types();
    types.insert(squat);
    auto event = construct_event<ExtremityWalkingEvent>(context, std::optional<NameSet>(types));
    run(event, {
        {0.1, {squat}, {}},
        {2.0, {squat}, {}},
        {0.1, {L}, {"walking_triggered(1, w)"}},
        {0.3, {L, squat}, {"held(w)"}},
        {0.1, {squat}, {}},
        {1.1, {squat}, {"walking_released(w)"}},
    });
    EXPECT_FALSE(event->_check_state());
}

TEST_F(GameModeTest, ShooterMode2PressesTheHeldPadKeysAndButtonsHoldTheirOwn) {
    auto event = construct_event<FpsMode2Event>(context);
    run(event, {
        {0.1, {L, "up_walking_extremity"}, {"extremity_triggered(up_walking, 0)", "walking_triggered(1, [w])"}},
        {0.4, {L, "up_walking_extremity"}, {"held([w])"}},
        {0.1, {L}, {"extremity_released(up_walking, 1)"}},
        {0.3, {L, "start_key_extremity"}, {"extremity_triggered(start_key, 0, enter)", "held([])"}},
        {0.4, {L, "start_key_extremity"}, {"held([enter])", "held([])"}},
        {0.1, {}, {"extremity_released(start_key, 1, enter)"}},
        {1.0, {}, {"walking_released([s,a,esc,d,enter,w])"}},
    });
}

TEST_F(GameModeTest, ShooterMode1WalksOnTheLastPadKeyTouched) {
    auto event = construct_event<FpsMode1Event>(context);
    run(event, {
        {0.1, {"right_walking_extremity"}, {"extremity_triggered(right_walking, 0)"}},  // standing: no key up
        {0.1, {L}, {"walking_triggered(1, [d])", "extremity_released(right_walking, 1)"}},
        {0.4, {L}, {"held([d])"}},
        {0.1, {L, "down_walking_extremity"}, {"extremity_triggered(down_walking, 0)", "walking_released([d])"}},
        {0.4, {L}, {"held([s])", "extremity_released(down_walking, 1)"}},
    });
    EXPECT_EQ(fired, (std::vector<std::string>{"walking_released([s])", "clear()"}));
}

TEST_F(GameModeTest, ShooterMode3HasNoUpTriggerAndItsPadTriggersAreButtons) {
    auto event = construct_event<FpsMode3Event>(context);
    EXPECT_FALSE(event->get_all_used_gestures().count("up_walking_extremity"));
    run(event, {
        {0.1, {"left_walking_extremity"}, {"extremity_triggered(left_walking, 0, a)"}},
        {0.4, {"left_walking_extremity"}, {"held([a])"}},
        {0.1, {L}, {"walking_triggered(1, [w])", "extremity_released(left_walking, 1, a)"}},
    });
}

TEST_F(GameModeTest, LeftHandedShooterCirclesAndReportedNamesMatch) {
    context.publish_mode("fps_left_handed");
    auto event = construct_event<FpsMode1Event>(context);
    fired.clear();
    run(event, {{0.1, {"up_walking_extremity"}, {"extremity_triggered(up_walking_rh, 0)"}},
                {0.1, {}, {"extremity_released(up_walking_rh, 1)"}}},
        false);
}

TEST_F(GameModeTest, SetUpChoosesTheCirclesByTheModeCurrentAtSetUp) {
    auto event = construct_event<FpsMode3Event>(context);
    TriggerFunctions funcs{{"set_displays", [this](const std::vector<Value>& a) { fired.push_back(show(a[0])); }}};
    event->set_trigger_functions(funcs);
    event->set_up();
    // The mode controller publishes a switch to a left-handed mode; the next set-up follows it.
    context.publish_mode("shooter_left");
    event->set_up();
    EXPECT_EQ(fired, (std::vector<std::string>{"[left_walking,right_walking,down_walking,start_key,quit_key]",
                                               "[left_walking_rh,right_walking_rh,down_walking_rh,start_key,quit_key]"}));
    auto gamepad = construct_event<GamepadMode3Event>(context);
    gamepad->set_trigger_functions(funcs);
    fired.clear();
    gamepad->set_up();
    EXPECT_EQ(fired, (std::vector<std::string>{
                         "[left_walking,right_walking,down_walking,down_button,right_button,left_button,up_button,"
                         "start_key,quit_key]"}));
}

TEST_F(GameModeTest, GamepadModesReadTheirOwnKeysAndWatchTheButtons) {
    root.set_config("events/gamepad_mode_keys/button_extremities",
                    Value::map({{"up_button_extremity", Value("space")}, {"start_key_extremity", Value("enter")}}));
    auto event = construct_event<GamepadMode1Event>(context);
    EXPECT_EQ(event->get_all_used_gestures().size(), 12u);
    run(event, {
        {0.1, {"up_button_extremity"}, {"extremity_triggered(up_button, 0, space)"}},
        {0.1, {L}, {"walking_triggered(1, [w])", "extremity_released(up_button, 1, space)"}},
    });
}

TEST_F(GameModeTest, GamepadMode2PressesThePadKeysHeldAndReleasesEveryKeyedExtremity) {
    // Right and left buttons are watched but named in neither map: they carry no key.
    root.set_config("events/gamepad_mode_keys/button_extremities",
                    Value::map({{"down_button_extremity", Value("c")}, {"up_button_extremity", Value("space")},
                                {"start_key_extremity", Value("enter")}, {"quit_key_extremity", Value("esc")}}));
    auto event = construct_event<GamepadMode2Event>(context);
    const std::string pad_left = "left_walking_extremity", pad_up = "up_walking_extremity";
    run(event, {
        // Both legs in one frame: one trigger with the sum; pad keys in the walking map's order.
        {0.1, {L, R, pad_left, pad_up},
         {"extremity_triggered(left_walking, 0)", "extremity_triggered(up_walking, 0)", "walking_triggered(2, [w,a])"}},
        {0.3, {L, R, pad_left, pad_up}, {"held([w,a])", "held([w,a])"}},  // each leg holds; pad triggers fire nothing
        {0.1, {L, R, "up_button_extremity"},
         {"extremity_triggered(up_button, 0, space)", "extremity_released(left_walking, 1)",
          "extremity_released(up_walking, 1)"}},
        // A button holds its own key; walking with no pad trigger held holds no key.
        {0.3, {L, R, "up_button_extremity", "left_button_extremity"}, {"held([space])", "held([])", "held([])"}},
        {0.1, {}, {"extremity_released(left_button, 1)", "extremity_released(up_button, 1, space)"}},
        {0.3, {}, {"held([])"}},  // the after-release phase holds
        {0.8, {}, {"walking_released([c,s,a,esc,d,enter,space,w])"}},  // every extremity with a key
    });
    EXPECT_EQ(fired, (std::vector<std::string>{"clear()"}));
}

TEST_F(GameModeTest, GamepadMode3WalksOnTheUpKeyAndEveryOtherTriggerIsAButton) {
    // Named in both maps, the walking map's key wins; up leaves the buttons and becomes the walking key.
    root.set_config("events/gamepad_mode_keys/button_extremities",
                    Value::map({{"up_button_extremity", Value("space")}, {"down_walking_extremity", Value("x")},
                                {"up_walking_extremity", Value("q")}}));
    auto event = construct_event<GamepadMode3Event>(context);
    EXPECT_EQ(event->get_all_used_gestures().size(), 11u);
    EXPECT_FALSE(event->get_all_used_gestures().count("up_walking_extremity"));
    const std::string pad_down = "down_walking_extremity";
    run(event, {
        {0.1, {pad_down}, {"extremity_triggered(down_walking, 0, s)"}},
        {0.1, {pad_down, L}, {"walking_triggered(1, [w])"}},
        {0.2, {pad_down, L}, {"held([s])"}},
        // The pad trigger touched did not change the walking key.
        {0.1, {L, "up_button_extremity"},
         {"extremity_triggered(up_button, 0, space)", "held([w])", "extremity_released(down_walking, 1, s)"}},
        {0.1, {"up_button_extremity"}, {}},  // the step ends: the after-release phase opens
        {0.3, {}, {"held([w])", "extremity_released(up_button, 1, space)"}},
        {0.8, {}, {"walking_released([w])"}},
    });
    EXPECT_EQ(fired, (std::vector<std::string>{"clear()"}));
}

// The six shooter and gamepad modes, as the events file builds them.
const char* const kGameModes[] = {"FpsMode1Event",     "FpsMode2Event",     "FpsMode3Event",
                                  "GamepadMode1Event", "GamepadMode2Event", "GamepadMode3Event"};

std::shared_ptr<ExtremityWalkingEvent> build(const std::string& type, RunContext& context) {
    return std::dynamic_pointer_cast<ExtremityWalkingEvent>(GestureEvents::get_event(type)(Value::map(), context));
}

// Frames of 1/20 s from spans of (gestures active, seconds).
std::vector<Frame> spans(const std::vector<std::pair<Active, double>>& parts) {
    std::vector<Frame> frames;
    for (const auto& [active, seconds] : parts)
        for (long i = std::lround(seconds * 20); i > 0; --i) frames.push_back({0.05, active, {}});
    return frames;
}

// What the walking key did, frame by frame, whatever keys a mode presses: "frame: down held up",
// for the frames in which it did anything, a word repeated in a row said once.
std::vector<std::string> walking_of(const std::vector<std::vector<std::string>>& frames) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::string line = std::to_string(i) + ":", last;
        for (const auto& fired : frames[i]) {
            const std::string name = fired.substr(0, fired.find('('));
            const std::string what = name == "walking_triggered" ? "down"
                                     : name == "held"            ? "held"
                                     : name == "walking_released" ? "up"
                                                                  : "";
            if (what.empty() || what == last) continue;
            line += " " + what;
            last = what;
        }
        if (!last.empty()) out.push_back(line);
    }
    return out;
}

TEST_F(GameModeTest, EveryGameModeWalksAsTheWalkingGameDoes) {
    root.set_config("events/exercise_events/longest_step_interval", 1.2);
    const Active none;
    const struct {
        const char* what;
        std::vector<Frame> frames;
    } rows[] = {
        {"steps going on past the release interval",
         spans({{{L}, 0.4}, {none, 0.15}, {{R}, 0.4}, {none, 0.15}, {{L}, 0.4}, {none, 0.15}, {{R}, 0.4}, {none, 1.5}})},
        {"a step beginning as the release interval ends", spans({{{L}, 0.1}, {none, 1.0}, {{R}, 0.1}, {none, 1.5}})},
        {"a knee held up for 2.6 s, as in sitting down", spans({{{L}, 2.6}, {none, 1.5}, {{R}, 0.3}, {none, 1.5}})},
        {"slow steps", spans({{{L}, 0.4}, {none, 1.5}, {{R}, 0.4}, {none, 1.5}})},
        {"both legs at once", spans({{{L, R}, 0.4}, {{L}, 0.2}, {none, 1.5}})},
        {"the mode left while walking", spans({{{L}, 0.4}, {none, 0.2}, {{R}, 0.2}})},
    };
    // Every mode on the same clock readings, so that a time at an interval's very end compares alike.
    auto played = [&](const std::shared_ptr<ExtremityWalkingEvent>& event, const std::vector<Frame>& frames) {
        return walking_of(play(event, frames));
    };
    for (const auto& row : rows) {
        clock.set(100.0);
        const auto walking = played(construct_event<ExtremityWalkingEvent>(context), row.frames);
        const auto walking_left = walking_of({fired});
        for (const char* type : kGameModes) {
            clock.set(100.0);
            EXPECT_EQ(played(build(type, context), row.frames), walking) << type << ", " << row.what;
            EXPECT_EQ(walking_of({fired}), walking_left) << type << ", " << row.what << ", then removed";
        }
    }
}

TEST_F(GameModeTest, InEveryGameModeACircleActsOnlyOnceTheHandHasStayedInIt) {
    root.set_config("events/exercise_events/steering_dwell_interval", 0.3);
    // A trigger with its first argument, the circle's name.
    auto names = [](std::vector<std::vector<std::string>> frames) {
        for (auto& frame : frames)
            for (auto& fired : frame) fired = fired.substr(0, fired.find_first_of(",)"));
        return frames;
    };
    for (const char* type : kGameModes)
        for (const std::string circle : {"left_walking_extremity", "start_key_extremity"}) {
            const std::string name = circle.substr(0, circle.size() - std::string("_extremity").size());
            const auto got = play(build(type, context), {
                {0.1, {circle}, {}}, {0.1, {circle}, {}},  // a hand swinging through it
                {0.1, {}, {}},
                {0.1, {circle}, {}}, {0.2, {circle}, {}},  // and now held there
                {0.15, {circle}, {}},
                {0.1, {}, {}},
            });
            EXPECT_EQ(names(got), (std::vector<std::vector<std::string>>{
                                      {}, {}, {}, {}, {}, {"extremity_triggered(" + name}, {"extremity_released(" + name}}))
                << type << ", " << circle;
        }
}

TEST_F(GameModeTest, ConstructionFailsOnAKeyMapNamingAnUnwatchedGestureOrWithoutTheUpKey) {
    // Each refusal names the file and the place to mend.
    const std::string keys = root.file("config.json") + ": events/fps_mode_keys/";
    root.set_config("events/fps_mode_keys/button_extremities", Value::map({{"jump_extremity", Value("space")}}));
    EXPECT_EQ(message_of<KeyError>([&] { construct_event<FpsMode2Event>(context); }),
              keys + "button_extremities/jump_extremity is not an extremity of a body game");
    root.set_config("events/fps_mode_keys/walking_extremities", Value::map());
    root.set_config("events/fps_mode_keys/button_extremities", Value::map());
    EXPECT_EQ(message_of<KeyError>([&] { construct_event<FpsMode3Event>(context); }),
              keys + "walking_extremities/up_walking_extremity is missing");
    root.erase("config.json", "events/extremity_walking/up_key");
    EXPECT_EQ(message_of<KeyError>([&] { construct_event<ExtremityWalkingEvent>(context); }),
              root.file("config.json") + ": events/extremity_walking/up_key is missing");
}

TEST_F(GameModeTest, TheRegistryBuildsEveryGameMode) {
    for (const char* name : {"ExtremityWalkingEvent", "FpsMode1Event", "FpsMode2Event", "FpsMode3Event",
                             "GamepadMode1Event", "GamepadMode2Event", "GamepadMode3Event"})
        EXPECT_TRUE(GestureEvents::get_event(name)(Value::map(), context)) << name;
}

}  // namespace
}  // namespace vexmoro
