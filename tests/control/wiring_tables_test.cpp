// The event registry and the handler dispatcher: name tables, lookups, argument adaptation.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "gesture_event_handlers/handler_dispatcher.hpp"
#include "core/run_context.hpp"
#include "gesture_events/event_registry.hpp"

using namespace vexmoro;

namespace {

// The full table of event type names. Its order matters: the lists of missing names are built by
// walking it, so they come out in the same order and can be compared as text.
const std::vector<std::string> kEventTypeNames = {
    "EyeMode2Event", "GamepadMode1Event", "GamepadMode2Event", "GamepadMode3Event", "GunMoveEvent",
    "FpsMode1Event", "FpsMode2Event", "FpsMode3Event", "HandDepthClickEvent", "KeyboardActiveEvent",
    "KeyboardClickEvent", "TouchPressEvent", "HandActiveEvent", "IdleStateChangeEvent", "PalmHeightChangeEvent",
    "ScrollEvent", "ZoomEvent", "GesturesActiveEvent", "PenDragEvent", "EyeTrackingEvent",
    "JoystickButtonPressEvent", "JoystickWristEvent", "ClickPressEvent", "SingleHandExclusiveClickPressEvent",
    "CustomizedGestureEvent", "ExtremityTriggerEvent", "ExerciseEvent", "ExtremityWalkingEvent", "SpeechEvent",
    "MoveNoseBoxEvent", "BoundariesNoseBoxEvent", "NoseTrackingEvent", "NoseDirectionTrackingEvent",
    "NoseScrollEvent", "NoseZoomEvent", "NoseDirectionTrackingEventNoseBox", "OpenMouthEvent",
    "RaiseEyeBrowEvent", "SmilingEvent", "FishFaceEvent", "RotationLeftEvent", "RotationRightEvent",
};

// The full table of handler names. Names written into handlers_still_missing must follow this
// order, because the comparison is made on joined text.
const std::vector<std::string> kHandlerNames = {
    "ModeChange", "IterativeModeChange", "DesktopMouse", "AOIMouse", "DesktopTouch", "DesktopPenInput",
    "Keyboard", "InAirKeyboard", "AreaOfInterest", "MonitorTracker", "ExtremityActions", "ExerciseActions",
    "NoseBox", "Transcriber", "CorrectionMode", "SpeakerIdentification", "EditConfigFile",
    "ExtremityWalkingActions", "GamepadActions", "GamingJoystick", "FpsActions", "CustomizeGestureNotification",
};

// Turns {"a", "b"} into "a, b" and an empty list into "", so that a failed comparison prints the
// names themselves.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

// The gap between the full tables and what this build registers. When a family lands, its
// names leave the "still missing" lists below.
TEST(WiringTables, RegisteredNamesAgainstTheFullTables) {
    // Names expected to be registered. It now covers the whole of kEventTypeNames, so the list
    // derived from it is empty and a single unregistered name fails the test.
    const std::set<std::string> events_registered = {
        "SmilingEvent", "FishFaceEvent", "OpenMouthEvent", "RaiseEyeBrowEvent", "RotationLeftEvent",
        "RotationRightEvent", "NoseTrackingEvent", "MoveNoseBoxEvent", "NoseDirectionTrackingEventNoseBox",
        "NoseDirectionTrackingEvent", "NoseScrollEvent", "NoseZoomEvent", "BoundariesNoseBoxEvent",
        "ExtremityTriggerEvent", "ExerciseEvent", "SpeechEvent",
        "HandActiveEvent", "GunMoveEvent", "ClickPressEvent", "SingleHandExclusiveClickPressEvent", "ScrollEvent",
        "ZoomEvent", "TouchPressEvent", "PenDragEvent", "KeyboardActiveEvent", "KeyboardClickEvent",
        "IdleStateChangeEvent", "GesturesActiveEvent", "PalmHeightChangeEvent", "HandDepthClickEvent",
        "JoystickButtonPressEvent", "JoystickWristEvent", "EyeTrackingEvent", "EyeMode2Event",
        "ExtremityWalkingEvent", "FpsMode1Event", "FpsMode2Event", "FpsMode3Event", "GamepadMode1Event",
        "GamepadMode2Event", "GamepadMode3Event",
        "CustomizedGestureEvent",
    };
    std::vector<std::string> events_still_missing;
    for (const auto& n : kEventTypeNames) {
        if (!events_registered.count(n)) events_still_missing.push_back(n);
    }
    const std::vector<std::string> handlers_still_missing = {
    };

    std::vector<std::string> registered = GestureEvents::names();
    for (const auto& n : registered) {
        // Checks the other direction: a registered name that the table lacks would not show up
        // among the missing ones.
        EXPECT_NE(std::find(kEventTypeNames.begin(), kEventTypeNames.end(), n), kEventTypeNames.end())
            << n << " is not an event type name";
    }
    // A set drops repeats, so its size differs from the list's as soon as one name is registered
    // twice.
    EXPECT_EQ(std::set<std::string>(registered.begin(), registered.end()).size(), registered.size());
    std::vector<std::string> missing;
    for (const auto& n : kEventTypeNames) {
        if (std::find(registered.begin(), registered.end(), n) == registered.end()) missing.push_back(n);
    }
    // Fails both when an expected name is not registered and when a name listed as missing has
    // been registered, which keeps the list up to date.
    EXPECT_EQ(joined(missing), joined(events_still_missing)) << "update the list of event types still missing";
    std::cout << "event types registered: " << registered.size() << " of " << kEventTypeNames.size()
              << "; missing: " << joined(missing) << "\n";

    const std::vector<std::string>& handlers = GestureEventHandlers::handler_names();
    for (const auto& n : handlers) {
        EXPECT_NE(std::find(kHandlerNames.begin(), kHandlerNames.end(), n), kHandlerNames.end())
            << n << " is not a handler name";
        // The list of names and the availability query must agree; a name that is listed but
        // reported unavailable fails here.
        EXPECT_TRUE(GestureEventHandlers::handler_available(n)) << n;
    }
    EXPECT_EQ(std::set<std::string>(handlers.begin(), handlers.end()).size(), handlers.size());
    // Collected in table order, like the missing events above, and compared with a list that is
    // empty at present.
    std::vector<std::string> unavailable;
    for (const auto& n : kHandlerNames) {
        if (!GestureEventHandlers::handler_available(n)) unavailable.push_back(n);
    }
    EXPECT_EQ(joined(unavailable), joined(handlers_still_missing)) << "update the list of handlers still missing";
    std::cout << "handlers available: " << kHandlerNames.size() - unavailable.size() << " of " << kHandlerNames.size()
              << "; missing: " << joined(unavailable) << "\n";
}

// Lookup is exact: a different case, a trailing space and the empty string are all refused, as are
// plausible names outside the table. The error carries the message and the name as two values, and
// what() prints them as a tuple, for example ('Attempt to get an undefined event :',
// 'FpsModeEvent').
TEST(EventRegistry, UnknownNamesFailWithTheNameAsASeparateValue) {
    for (const std::string name : {"clickpressevent", "SpeechEvent ", "", "MouthTriggerEvent", "FpsModeEvent",
                                   "GamepadModeEvent", "SimpleGestureEvent"}) {
        try {
            GestureEvents::get_event(name);
            ADD_FAILURE() << "no error for '" << name << "'";
        } catch (const ValuesRuntimeError& e) {
            // An ASSERT, because the lines below index both values and must not run on a shorter
            // list.
            ASSERT_EQ(e.values().size(), 2u);
            EXPECT_EQ(e.values()[0], Value("Attempt to get an undefined event :"));
            EXPECT_EQ(e.values()[1], Value(name));
            EXPECT_EQ(std::string(e.what()), "('Attempt to get an undefined event :', '" + name + "')");
        }
    }
}

// The same exact matching for handlers. The text of this message has no space before its colon,
// unlike the one for events.
TEST(HandlerDispatcher, UnknownHandlerNamesFailWithTheNameAsASeparateValue) {
    RunContext context;
    GestureEventHandlers dispatcher([](const Value&) {}, nullptr, context);
    for (const std::string name : {"keyboard", "Keyboard ", "", "View"}) {
        try {
            dispatcher.get_handler_func(name, "enter");
            ADD_FAILURE() << "no error for '" << name << "'";
        } catch (const ValuesRuntimeError& e) {
            ASSERT_EQ(e.values().size(), 2u);
            EXPECT_EQ(e.values()[0], Value("Attempt to get an undefined event handler:"));
            EXPECT_EQ(e.values()[1], Value(name));
        }
    }
}

// Fetching an action must not change the mode; only calling it does. The recorded calls are, in
// order, "idle", "no such mode", three none values and "mouse", six in all.
TEST(HandlerDispatcher, ModeChangeActionsRecordTheModeOnlyWhenCalled) {
    std::vector<Value> calls;
    RunContext context;
    GestureEventHandlers dispatcher([&](const Value& mode) { calls.push_back(mode); }, nullptr, context);

    HandlerAction to_idle = dispatcher.get_handler_func("ModeChange", "idle");
    // The dispatcher passes the mode name on unchecked, so an unknown mode fails neither here nor
    // when the action is called.
    HandlerAction to_nowhere = dispatcher.get_handler_func("ModeChange", "no such mode");
    EXPECT_TRUE(calls.empty());
    to_idle({});
    to_nowhere({});
    // A ModeChange action already holds its mode and takes no argument. The refused call must
    // leave no record, or the count and the positions checked below would shift.
    EXPECT_THROW(to_idle({Value("extra")}), TypeError);

    // IterativeModeChange ignores the function name. Without an argument it hands none to the
    // callback.
    for (const std::string fn : {"next", "", "anything"}) {
        HandlerAction next = dispatcher.get_handler_func("IterativeModeChange", fn);
        next({});
    }
    // With one argument, that value is handed on instead of none.
    dispatcher.get_handler_func("IterativeModeChange", "x")({Value("mouse")});

    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0], Value("idle"));
    EXPECT_EQ(calls[1], Value("no such mode"));
    for (int i = 2; i < 5; ++i) EXPECT_TRUE(calls[i].is_none());
    EXPECT_EQ(calls[5], Value("mouse"));
}

namespace {
// Target for the bound actions. It logs values after conversion, so the text shows the type that
// arrived: 5.0 for a double, True for a bool. The parameters of trigger cover string, bool, int
// and an optional string.
struct Recorder {
    std::vector<std::string> log;
    void scroll(double speed) { log.push_back("scroll " + Value(speed).repr()); }
    void trigger(std::string exercise, bool matching, std::string type, int repeats, std::optional<std::string> key) {
        log.push_back(exercise + " " + Value(matching).repr() + " " + type + " " + std::to_string(repeats) + " " +
                      (key ? *key : "None"));
    }
    void keys(const std::vector<Value>& names) { log.push_back("keys " + std::to_string(names.size())); }
};
}  // namespace

// Shows how a list of Values is fitted to a C++ method: missing trailing arguments come from the
// defaults, the rest are converted to the parameter types, and a wrong count throws TypeError
// before the method runs.
TEST(HandlerActions, ArityAndDefaultsFollowTheOperation) {
    auto rec = std::make_shared<Recorder>();
    HandlerAction scroll = bind_action(rec, "scroll", &Recorder::scroll, {Value(5.0)});
    // Defaults belong to the last parameters. Two defaults for five parameters make the first
    // three required, with repeats falling back to 0 and key to none.
    HandlerAction trigger = bind_action(rec, "trigger_action", &Recorder::trigger, {Value(0), Value()});
    HandlerAction keys = bind_variadic(rec, "keys", &Recorder::keys);

    scroll({});
    // The integer 2 arrives as a double and is logged as 2.0.
    scroll({Value(2)});
    // The integer 1 arrives as the bool True, and both defaults are used, hence "0 None" in the
    // log.
    trigger({Value("squat"), Value(1), Value("key_press")});
    trigger({Value("squat"), Value(false), Value("key_down"), Value(3), Value("w")});
    keys({});
    keys({Value("ctrl"), Value("c")});
    EXPECT_EQ(rec->log, (std::vector<std::string>{"scroll 5.0", "scroll 2.0", "squat True key_press 0 None",
                                                  "squat False key_down 3 w", "keys 0", "keys 2"}));

    // The message uses the name given to bind_action, and its range of 0 to 1 follows from one
    // parameter that has a default.
    struct Bad { std::vector<Value> args; std::string message; } bad[] = {
        {{Value(1), Value(2)}, "scroll() takes from 0 to 1 positional arguments but 2 were given"},
    };
    for (const auto& b : bad) {
        try {
            scroll(b.args);
            ADD_FAILURE();
        } catch (const TypeError& e) {
            EXPECT_EQ(std::string(e.what()), b.message);
        }
    }
    // Two arguments are one short of the three that trigger requires.
    EXPECT_THROW(trigger({Value("squat"), Value(true)}), TypeError);
    // Still the six entries of the accepted calls, so the refused ones never reached the recorder.
    EXPECT_EQ(rec->log.size(), 6u);
}

TEST(NamedArgs, RejectUnknownAndMissingNames) {
    // A bare name is a required parameter; one in braces with a value is optional.
    const std::vector<Param> params = {"phrase", "hotkey_combo", {"action_type", Value("press")}};
    // Arguments are matched by name, but at() counts in the order of params: at(0) is "phrase"
    // although the map lists it second, and at(2) is the default, as "action_type" was not given.
    NamedArgs ok("SpeechEvent", Value(ValueMap{{"hotkey_combo", Value::list()}, {"phrase", Value("go")}}), params);
    EXPECT_EQ(ok.at(0), Value("go"));
    EXPECT_EQ(ok.at(2), Value("press"));

    // The first case has both required keys, so only 'speed' is at fault. The second gives none
    // and must name both required parameters, but not the one with a default. The third is not a
    // map at all.
    struct Case { Value args; const char* message; } cases[] = {
        {Value(ValueMap{{"phrase", Value("go")}, {"hotkey_combo", Value()}, {"speed", Value(1)}}),
         "SpeechEvent.__init__() got an unexpected keyword argument 'speed'"},
        {Value(ValueMap{}), "SpeechEvent.__init__() missing 2 required positional arguments: 'phrase' and 'hotkey_combo'"},
        {Value::list(), "SpeechEvent() argument after ** must be a mapping, not list"},
    };
    for (const auto& c : cases) {
        try {
            // The constructor does the checking, so the object can be discarded at once.
            NamedArgs("SpeechEvent", c.args, params);
            ADD_FAILURE() << c.message;
        } catch (const TypeError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}
