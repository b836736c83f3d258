// The shipped data folder makes the head usable on its own: its head modes name events that
// exist and build, their gestures are head gestures on primitives the head position computes,
// and the head settings are all present.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/json.hpp"
#include "gesture_event_handlers/handler_dispatcher.hpp"
#include "core/run_context.hpp"
#include "gesture_events/event_registry.hpp"
#include "gesture_events/simple_gesture_event.hpp"
#include "head_module/head_gesture.hpp"
#include "head_module/head_position.hpp"
#include "support/data_root.hpp"
#include "support/landmarks.hpp"

namespace vexmoro {
namespace {

TEST(ShippedHeadModes, ModesEventsAndGesturesFitTogether) {
    // Comes first because the reads below and the event constructors take their data from this
    // root.
    testing::ScopedDataRoot root;
    RunContext context;
    const Value modes = root.read_json("mode_controller.json");
    const Value events = root.read_json("events.json");
    const Value gestures = root.read_json("gestures.json");
    const NameSet head_modes{"nose_pointer", "nose_joystick", "nose_scroll_zoom", "head_idle"};
    EXPECT_TRUE(head_modes.count(modes["current_mode"].as_text()));
    const auto& handlers = GestureEventHandlers::handler_names();
    for (const auto& mode : head_modes) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(modes["modes"].contains(mode));
        EXPECT_TRUE(modes["mode_labels"].contains(mode));
        // Presence is all that is asked here; the mode named as next is not checked.
        EXPECT_TRUE(modes["iteration_order"].contains(mode));
        for (const Value& name : modes["modes"][mode].as_list()) {
            SCOPED_TRACE(name.as_text());
            const Value& entry = events[name.as_text()];
            // get_event yields a factory, which is then called with the entry's arguments. An
            // argument the event refuses would make it throw here and fail the test.
            auto event = GestureEvents::get_event(entry["type"].as_text())(entry["args"], context);
            TriggerFunctions funcs;
            for (const auto& [trigger, target] : entry["triggers"].as_map()) {
                EXPECT_NE(std::find(handlers.begin(), handlers.end(), target[0].as_text()), handlers.end());
                // An empty action is enough, since no frame is run and thus no trigger is called;
                // wiring checks the trigger names.
                funcs.emplace_back(trigger, HandlerAction());
            }
            EXPECT_NO_THROW(event->set_trigger_functions(funcs));
            BodypartNames parts;
            for (const auto& [part, type] : entry["bodypart_names_to_type"].as_map()) parts[part] = type.as_text();
            EXPECT_NO_THROW(event->set_bodypart_names(parts));
            for (const auto& gesture : event->get_all_used_gestures()) {
                // Voice commands are speech gestures: the command is their one primitive.
                const bool spoken = gestures["speech"].contains(gesture);
                // Has to be an assertion that leaves the test: the loop below looks the gesture up
                // in the chosen section, so its presence there is a precondition.
                ASSERT_TRUE(spoken || gestures["head"].contains(gesture)) << gesture;
                for (const auto& [primitive, state] : gestures[spoken ? "speech" : "head"][gesture].as_map()) {
                    // A head gesture may use just the primitives HeadPosition lists, while a
                    // spoken one has to name itself: a command "x" needs the primitive "x".
                    EXPECT_TRUE(spoken ? primitive == gesture : HeadPosition::primitive_names().count(primitive) > 0)
                        << primitive;
                    EXPECT_TRUE(state.is_bool());
                }
            }
        }
    }
    // The voice-driven nose-box events are described too, ready for a mode with speech.
    for (const char* name : {"move_nose_box_by_voice", "nose_box_bound_left", "nose_box_bound_right", "nose_box_bound_reset"}) {
        // These events are built but not wired, so their triggers and body parts go unchecked.
        const Value& entry = events[name];
        EXPECT_NO_THROW(GestureEvents::get_event(entry["type"].as_text())(entry["args"], context)) << name;
    }
}

TEST(ShippedHeadModes, HeadSettingsArePresent) {
    testing::ScopedDataRoot root;
    RunContext context;
    auto face = testing::landmark_map_from_json(std::string(VEXMORO_FIXTURES) + "/head/astronaut_landmarks.json");
    // The fixture's landmarks are given a nose point at the centre of the frame before the
    // position is built from them.
    face->set("nose_point", Landmark{0.5, 0.5});
    EXPECT_NO_THROW(HeadPosition(face, std::nullopt));
    auto tracker = std::make_shared<PositionTracker>("head", position_class<HeadPosition>());
    EXPECT_NO_THROW(HeadGesture("g", [](const PositionPtr&) { return true; }, tracker));
    // With empty argument maps these events get nothing from the caller, so building them shows
    // that the settings their constructors look up are present.
    for (const char* type : {"SmilingEvent", "NoseDirectionTrackingEventNoseBox", "NoseDirectionTrackingEvent",
                             "NoseScrollEvent", "NoseZoomEvent"})
        EXPECT_NO_THROW(GestureEvents::get_event(type)(Value::map(), context)) << type;
    // Built apart from the list above because it is given a phrase and a direction as arguments.
    EXPECT_NO_THROW(GestureEvents::get_event("BoundariesNoseBoxEvent")(
        Value::map({{"phrase", Value("p")}, {"direction", Value("reset")}}), context));
}

}  // namespace
}  // namespace vexmoro
