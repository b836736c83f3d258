/*
 * Finds the factory that builds an event from its type name. A lookup first tries the override
 * map, which ScopedEventTypes objects fill and empty, and then an index by name over the fixed
 * table. Table, index and override map are each created on first use and shared by the whole
 * process. The index points into the table, so the table must not change once it is built. A
 * lookup builds no event: that happens when the caller runs the factory with the arguments and the
 * run context.
 */
#include "gesture_events/event_registry.hpp"

#include <map>

// Event families: one include per file of this folder.
#include "gesture_events/boundaries_nose_box_event.hpp"
#include "gesture_events/click_press_event.hpp"
#include "gesture_events/exercise_event.hpp"
#include "gesture_events/extremity_trigger_event.hpp"
#include "gesture_events/gestures_active_event.hpp"
#include "gesture_events/gun_move_event.hpp"
#include "gesture_events/hand_active_event.hpp"
#include "gesture_events/hand_depth_click_event.hpp"
#include "gesture_events/idle_state_change_event.hpp"
#include "gesture_events/joystick_event.hpp"
#include "gesture_events/keyboard_active_event.hpp"
#include "gesture_events/keyboard_click_event.hpp"
#include "gesture_events/mouth_trigger_event.hpp"
#include "gesture_events/move_nose_box_event.hpp"
#include "gesture_events/nose_direction_tracking_event.hpp"
#include "gesture_events/nose_direction_tracking_event_nose_box.hpp"
#include "gesture_events/nose_scroll_event.hpp"
#include "gesture_events/nose_tracking_event.hpp"
#include "gesture_events/nose_zoom_event.hpp"
#include "gesture_events/palm_height_change_event.hpp"
#include "gesture_events/pen_drag_event.hpp"
#include "gesture_events/scroll_event.hpp"
#include "gesture_events/touch_press_event.hpp"
#include "gesture_events/zoom_event.hpp"
#include "gesture_events/speech_event.hpp"
#include "gesture_events/customized_gesture_event.hpp"
#include "gesture_events/eye_mode_2.hpp"
#include "gesture_events/eye_tracking_event.hpp"

namespace vexmoro {

namespace {

// One line per event class, grouped by family. The type name is the class name; the parameter
// names are the constructor's, in order, e.g.
//   event_entry<SpeechEvent, std::string, Value, std::string>("SpeechEvent", {"phrase", "hotkey_combo", "action_type"}),
// Family bases (MouthTriggerEvent, FpsModeEvent, GamepadModeEvent, SimpleGestureEvent) are never listed.
std::vector<EventEntry> build_table() {
    return {
        // Head: facial triggers and the nose events.
        event_entry<SmilingEvent, Value>("SmilingEvent", {Param("key", Value())}),
        event_entry<FishFaceEvent, Value>("FishFaceEvent", {Param("key", Value())}),
        event_entry<OpenMouthEvent, Value>("OpenMouthEvent", {Param("key", Value())}),
        event_entry<RaiseEyeBrowEvent, Value>("RaiseEyeBrowEvent", {Param("key", Value())}),
        event_entry<RotationLeftEvent, Value>("RotationLeftEvent", {Param("key", Value())}),
        event_entry<RotationRightEvent, Value>("RotationRightEvent", {Param("key", Value())}),
        event_entry<NoseTrackingEvent>("NoseTrackingEvent"),
        event_entry<MoveNoseBoxEvent, std::string>("MoveNoseBoxEvent", {"phrase"}),
        event_entry<NoseDirectionTrackingEventNoseBox>("NoseDirectionTrackingEventNoseBox"),
        event_entry<NoseDirectionTrackingEvent>("NoseDirectionTrackingEvent"),
        event_entry<NoseScrollEvent>("NoseScrollEvent"),
        event_entry<NoseZoomEvent>("NoseZoomEvent"),
        event_entry<BoundariesNoseBoxEvent, std::string, std::string>("BoundariesNoseBoxEvent", {"phrase", "direction"}),
        // Body: extremity triggers and exercise repetitions.
        event_entry<ExtremityTriggerEvent, std::string>("ExtremityTriggerEvent", {"extremity_name"}),
        event_entry<ExerciseEvent, std::string, std::string>("ExerciseEvent", {"exercise_name", "mode"}),
        // Hand: pointer, clicks, scroll and zoom, touch and pen, in-air keyboard, mode switches, game pad.
        event_entry<HandActiveEvent>("HandActiveEvent"),
        event_entry<GunMoveEvent>("GunMoveEvent"),
        event_entry<ClickPressEvent, std::string, std::vector<std::string>>(
            "ClickPressEvent", {"gesture_type", Param("additional_bodypart_types", Value::list())}),
        event_entry<SingleHandExclusiveClickPressEvent, std::string>("SingleHandExclusiveClickPressEvent", {"gesture_type"}),
        event_entry<ScrollEvent>("ScrollEvent"),
        event_entry<ZoomEvent>("ZoomEvent"),
        event_entry<TouchPressEvent, std::string>("TouchPressEvent", {"gesture_type"}),
        event_entry<PenDragEvent, std::string>("PenDragEvent", {"gesture_type"}),
        event_entry<KeyboardActiveEvent>("KeyboardActiveEvent"),
        event_entry<KeyboardClickEvent>("KeyboardClickEvent"),
        event_entry<IdleStateChangeEvent, bool>("IdleStateChangeEvent", {Param("currently_idle", Value(false))}),
        event_entry<GesturesActiveEvent, Value, double>("GesturesActiveEvent",
                                                        {"desired_gesture_states", Param("frames_nr", Value(1))}),
        event_entry<PalmHeightChangeEvent, std::optional<int64_t>>("PalmHeightChangeEvent", {Param("active_level", Value())}),
        event_entry<HandDepthClickEvent>("HandDepthClickEvent"),
        event_entry<JoystickButtonPressEvent, std::string, std::string>("JoystickButtonPressEvent",
                                                                        {"button_name", "gesture_type"}),
        event_entry<JoystickWristEvent, std::string, std::string, std::string, std::string>(
            "JoystickWristEvent", {"analog_name", "gesture_type", "switch", "mode"}),
        // Speech.
        event_entry<SpeechEvent, std::string, Value, std::string>(
            "SpeechEvent", {"phrase", Param("hotkey_combo", Value()), Param("action_type", Value(""))}),
        // Custom gestures.
        event_entry<CustomizedGestureEvent, std::string, std::string, std::string, double, std::string, double, double,
                    std::string, std::string, Value>(
            "CustomizedGestureEvent", {"gesture_name", "gesture_type", "bodypart_name", "fps", "action_type", "frame_count",
                                       "camera_w_h_ratio", "phrase", "attention_point", "test_mode"}),
        // Eye.
        event_entry<EyeTrackingEvent>("EyeTrackingEvent"),
        event_entry<EyeMode2Event>("EyeMode2Event"),
    };
}

const std::vector<EventEntry>& table() {
    // Const after the first call, because index() keeps pointers to the elements and a later
    // insertion could leave them dangling.
    static const std::vector<EventEntry> entries = build_table();
    return entries;
}

const std::map<std::string, const EventEntry*>& index() {
    // The initializer calls table(), so the table is complete before the first pointer to it is
    // taken, whichever of the two functions is used first.
    static const std::map<std::string, const EventEntry*> by_name = [] {
        std::map<std::string, const EventEntry*> m;
        // emplace keeps the first entry of a name, so a duplicate in the table would show up in
        // names() but never be found here.
        for (const auto& e : table()) m.emplace(e.name, &e);
        return m;
    }();
    return by_name;
}

// Holds its entries by value, since a ScopedEventTypes hands them over. As a local static, the map
// exists before its first use, even during another source file's static initialisation.
std::map<std::string, EventEntry>& overrides() {
    static std::map<std::string, EventEntry> entries;
    return entries;
}

}  // namespace

// A name that is already overridden gets the newer entry. The table itself stays untouched, so
// names() does not list what is added here.
ScopedEventTypes::ScopedEventTypes(std::vector<EventEntry> entries) {
    for (auto& e : entries) {
        // The name is copied before the entry is moved from, as the destructor needs it to find
        // the override again.
        names_.push_back(e.name);
        overrides()[e.name] = std::move(e);
    }
}

ScopedEventTypes::~ScopedEventTypes() {
    // With the override gone, a name the table also has finds its table entry again, and a name it
    // lacks is unknown once more.
    for (const auto& n : names_) overrides().erase(n);
}

// The result is a reference, not a copy: one into the table lasts as long as the table, one to an
// override only until that override is erased.
const EventFactory& GestureEvents::get_event(const std::string& name) {
    // Overrides are tried first, so a test can replace a type the table also has, for instance
    // "SpeechEvent".
    auto o = overrides().find(name);
    if (o != overrides().end()) return o->second.factory;
    auto it = index().find(name);
    if (it == index().end()) throw ValuesRuntimeError({Value("Attempt to get an undefined event :"), Value(name)});
    return it->second->factory;
}

// Walks the table rather than the index, whose map would give the names in sorted order.
std::vector<std::string> GestureEvents::names() {
    std::vector<std::string> out;
    for (const auto& e : table()) out.push_back(e.name);
    return out;
}

}  // namespace vexmoro
