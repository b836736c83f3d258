// The shipped data folder makes the hands usable: the hand modes name events that build and wire
// to handlers this build has, their gestures are hand gestures on the hand's primitives, the hand
// settings are present, and the palm height levels are levels the area of interest accepts.
#include <gtest/gtest.h>

#include <algorithm>

#include "gesture_event_handlers/handler_dispatcher.hpp"
#include "core/run_context.hpp"
#include "gesture_events/event_registry.hpp"
#include "gesture_events/simple_gesture_event.hpp"
#include "hand_module/hand_gesture.hpp"
#include "hand_module/hand_position.hpp"
#include "support/data_root.hpp"
#include "support/hand_shapes.hpp"

namespace vexmoro {
namespace {

// The run context of the events made here, which keep none of its state.
RunContext context;

void check_entry(const Value& entry, const Value& gestures, bool handlers_must_exist) {
    auto event = GestureEvents::get_event(entry["type"].as_text())(entry["args"], context);
    TriggerFunctions funcs;
    for (const auto& [trigger, target] : entry["triggers"].as_map()) {
        const std::string handler = target[0].as_text();
        if (handlers_must_exist) {
            EXPECT_TRUE(GestureEventHandlers::handler_available(handler)) << handler;
        }
        funcs.emplace_back(trigger, [](const std::vector<Value>&) {});
    }
    EXPECT_NO_THROW(event->set_trigger_functions(funcs));
    BodypartNames parts;
    for (const auto& [part, type] : entry["bodypart_names_to_type"].as_map()) parts[part] = type.as_text();
    EXPECT_NO_THROW(event->set_bodypart_names(parts));
    const auto& names = HandPosition::primitive_names();
    for (const auto& gesture : event->get_all_used_gestures()) {
        // Voice commands are speech gestures: the command is their one primitive.
        const bool spoken = gestures["speech"].contains(gesture);
        ASSERT_TRUE(spoken || gestures["hand"].contains(gesture)) << gesture;
        for (const auto& [primitive, state] : gestures[spoken ? "speech" : "hand"][gesture].as_map()) {
            EXPECT_TRUE(spoken ? primitive == gesture : std::find(names.begin(), names.end(), primitive) != names.end())
                << primitive;
            EXPECT_TRUE(state.is_bool());
        }
    }
}

TEST(ShippedHandModes, ModesEventsAndGesturesFitTogether) {
    testing::ScopedDataRoot root;
    const Value modes = root.read_json("mode_controller.json");
    const Value events = root.read_json("events.json");
    const Value gestures = root.read_json("gestures.json");
    const NameSet hand_modes{"hand_mouse",    "hand_zoom", "hand_touch", "hand_pen",
                             "hand_keyboard", "hand_idle", "joystick"};
    for (const auto& mode : hand_modes) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(modes["modes"].contains(mode));
        EXPECT_TRUE(modes["mode_labels"].contains(mode));
        EXPECT_TRUE(hand_modes.count(modes["iteration_order"][mode].as_text()));
        for (const Value& name : modes["modes"][mode].as_list()) {
            SCOPED_TRACE(name.as_text());
            check_entry(events[name.as_text()], gestures, true);
        }
    }
    // Ready for the in-air keyboard and game pad handlers: they build and wire.
    for (const char* name : {"hand_in_air_keyboard_fingertips", "hand_in_air_keyboard_clicks", "hand_joystick_left_stick",
                             "hand_joystick_triggers", "hand_joystick_fist_a"}) {
        SCOPED_TRACE(name);
        check_entry(events[name], gestures, false);
    }
}

TEST(ShippedHandModes, HandSettingsArePresentAndLevelsFitTheAreaOfInterest) {
    testing::ScopedDataRoot root;
    EXPECT_NO_THROW(HandPosition(testing::HandShape::open_left().map()));
    auto tracker = std::make_shared<PositionTracker>("Left", position_class<HandPosition>());
    EXPECT_NO_THROW(HandGesture("g", [](const PositionPtr&) { return true; }, tracker));
    const Value config = root.read_json("config.json");
    EXPECT_EQ(config["events"]["palm_height_change"]["levels"].as_list().size(),
              config["handlers"]["aoi"]["spacing_levels"].as_list().size());
    for (const char* type : {"HandActiveEvent", "ScrollEvent", "ZoomEvent", "KeyboardActiveEvent", "KeyboardClickEvent",
                             "IdleStateChangeEvent", "PalmHeightChangeEvent", "HandDepthClickEvent"})
        EXPECT_NO_THROW(GestureEvents::get_event(type)(Value::map(), context)) << type;
    EXPECT_NO_THROW(GestureEvents::get_event("PenDragEvent")(Value::map({{"gesture_type", Value("g")}}), context));
}

}  // namespace
}  // namespace vexmoro
