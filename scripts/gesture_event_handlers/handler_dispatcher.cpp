/*
 * Resolves a handler name and a function name to an action by way of one static table of rows. A
 * request finds the row, and the row's get_action fetches or makes the handler's object in
 * HandlerObjects, builds its action table and picks the function from it. Rows without an object
 * build their action directly from the function name or the mode callback. The table and the list
 * of makers derived from it are built once and shared by all dispatchers, while the objects belong
 * to each dispatcher. Failures surface as exceptions from the request.
 */
#include "gesture_event_handlers/handler_dispatcher.hpp"

#include <utility>

// Handler families: one include per handler file of this folder.
#include "gesture_event_handlers/area_of_interest.hpp"
#include "gesture_event_handlers/correction_mode.hpp"
#include "gesture_event_handlers/customize_gesture_notification.hpp"
#include "gesture_event_handlers/desktop_mouse.hpp"
#include "gesture_event_handlers/desktop_pen.hpp"
#include "gesture_event_handlers/desktop_touch.hpp"
#include "gesture_event_handlers/edit_config.hpp"
#include "gesture_event_handlers/exercise_actions.hpp"
#include "gesture_event_handlers/exercise_display.hpp"
#include "gesture_event_handlers/extremity_actions.hpp"
#include "gesture_event_handlers/extremity_circles.hpp"
#include "gesture_event_handlers/extremity_walking.hpp"
#include "gesture_event_handlers/fps_actions.hpp"
#include "gesture_event_handlers/gaming_joystick.hpp"
#include "gesture_event_handlers/in_air_keyboard.hpp"
#include "gesture_event_handlers/keyboard.hpp"
#include "gesture_event_handlers/monitor_tracker.hpp"
#include "gesture_event_handlers/nose_box.hpp"
#include "gesture_event_handlers/speaker_identification.hpp"
#include "gesture_event_handlers/transcription.hpp"

namespace vexmoro {

namespace {

using O = HandlerObjects;

// The function name is the mode; it is checked only when the mode controller applies it.
HandlerAction mode_change_action(HandlerObjects& objects, const std::string& function_name) {
    // Callback and name are both copied into the action, since function_name is only a reference
    // to the caller's string and the action runs later.
    ModeChangeMethod method = objects.mode_change_method();
    return bind_callable<>("ModeChange", [method, mode = function_name]() { method(Value(mode)); });
}

// The callback itself, whatever the function name: no argument steps to the next mode, an
// argument names the mode.
HandlerAction iterative_mode_change_action(HandlerObjects& objects, const std::string&) {
    // The none default is what makes a call without arguments step onward; a given value is passed
    // through unchanged.
    ModeChangeMethod method = objects.mode_change_method();
    return bind_callable<Value>("set_next_mode", [method](const Value& mode) { method(mode); }, {Value()});
}

// Without a controller back end, or with one that refuses the controller, the system runs on
// without this handler.
std::shared_ptr<GamingJoystick> make_gaming_joystick() {
    // Two failures end up here: a false availability check falls through to the last throw, and a
    // RuntimeError from the check or the constructor is turned into the same error type with its
    // text kept. Because the maker throws, HandlerObjects stores nothing, and the next request for
    // the joystick tries again.
    try {
        if (game_controller_available()) return std::make_shared<GamingJoystick>();
    } catch (const RuntimeError& error) {
        throw HandlerUnavailableError(std::string("GamingJoystick is not available: ") + error.what(),
                                      std::string(kNoGameController) + ": " + error.what());
    }
    throw HandlerUnavailableError("GamingJoystick is not available: " + game_controller_missing_text(),
                                  game_controller_unavailable_reason());
}

// One row per handler name: the name, how its object is made from the objects it needs, and its
// action table. A name without a row fails when an event asks for it. E.g.
//   handler_entry<Keyboard>("Keyboard", [](O&) { return std::make_shared<Keyboard>(); }, keyboard_actions),
std::vector<HandlerEntry> build_table() {
    // A maker names its dependencies by calling o.get, which makes them first if needed. Where
    // .get() hands over a bare pointer, the receiver does not share ownership; the object list
    // keeps the target alive and releases it after its user. Every type asked for needs a maker,
    // either in a row here or in shared_objects.
    return {
        {"ModeChange", std::nullopt, mode_change_action},
        {"IterativeModeChange", std::nullopt, iterative_mode_change_action},
        handler_entry<DesktopMouse>(
            "DesktopMouse", [](O& o) { return std::make_shared<DesktopMouse>(o.get<MonitorTracker>().get()); },
            desktop_mouse_actions),
        handler_entry<AOIMouse>(
            "AOIMouse", [](O& o) { return std::make_shared<AOIMouse>(o.get<AreaOfInterest>().get(), o.context()); },
            aoi_mouse_actions),
        handler_entry<DesktopTouch>(
            "DesktopTouch", [](O& o) { return std::make_shared<DesktopTouch>(o.get<AreaOfInterest>().get()); },
            desktop_touch_actions),
        handler_entry<DesktopPenInput>(
            "DesktopPenInput", [](O& o) { return std::make_shared<DesktopPenInput>(o.get<AreaOfInterest>().get()); },
            desktop_pen_actions),
        handler_entry<AreaOfInterest>(
            "AreaOfInterest",
            [](O& o) { return std::make_shared<AreaOfInterest>(o.view(), o.get<MonitorTracker>().get(), o.context()); },
            area_of_interest_actions),
        handler_entry<MonitorTracker>(
            "MonitorTracker", [](O&) { return std::make_shared<MonitorTracker>(); }, monitor_tracker_actions),
        handler_entry<ExtremityActions>(
            "ExtremityActions", [](O& o) { return std::make_shared<ExtremityActions>(o.get<ExtremityCircles>()); },
            extremity_actions,
            // The circles appear as soon as an extremity-trigger event is bound.
            [](ExtremityActions& actions) { actions.set_extremity_circles(); }),
        handler_entry<ExerciseActions>(
            "ExerciseActions",
            [](O& o) { return std::make_shared<ExerciseActions>(o.get<ExerciseDisplay>(), o.context()); },
            exercise_actions),
        handler_entry<ExtremityWalkingActions>(
            "ExtremityWalkingActions",
            [](O& o) { return std::make_shared<ExtremityWalkingActions>(o.get<ExerciseDisplay>(), o.get<ExtremityCircles>()); },
            extremity_walking_actions),
        handler_entry<FpsActions>(
            "FpsActions",
            [](O& o) { return std::make_shared<FpsActions>(o.get<ExerciseDisplay>(), o.get<ExtremityCircles>()); },
            fps_actions),
        handler_entry<GamepadActions>(
            "GamepadActions",
            [](O& o) { return std::make_shared<GamepadActions>(o.get<ExerciseDisplay>(), o.get<ExtremityCircles>()); },
            gamepad_actions),
        handler_entry<GamingJoystick>(
            "GamingJoystick",
            [](O&) { return make_gaming_joystick(); },
            gaming_joystick_actions),
        handler_entry<NoseBox>(
            "NoseBox", [](O& o) { return std::make_shared<NoseBox>(o.view(), o.get<MonitorTracker>().get()); },
            nose_box_actions),
        handler_entry<EditConfigFile>(
            "EditConfigFile", [](O& o) { return std::make_shared<EditConfigFile>(o.context()); }, edit_config_actions),
        handler_entry<Keyboard>("Keyboard", [](O&) { return std::make_shared<Keyboard>(); }, keyboard_actions),
        {"CorrectionMode", object_maker<CorrectionMode>([](O& o) { return std::make_shared<CorrectionMode>(o.view()); }),
         [](O& o, const std::string& function) {
             // Written out instead of using handler_entry, which would put the row's name in the
             // error for an unknown function; this label is used there instead.
             return find_action(correction_mode_actions(o.get<CorrectionMode>()), function,
                                "askqelo transcriber correction mode");
         }},
        {"Transcriber", object_maker<Transcriber>([](O& o) { return std::make_shared<Transcriber>(o.view()); }),
         [](O& o, const std::string& function) {
             // This is the same Transcriber that InAirKeyboard is given, whichever of the two is
             // requested first.
             return find_action(transcriber_actions(o.get<Transcriber>()), function, "askqelo transcriber");
         }},
        handler_entry<InAirKeyboard>(
            "InAirKeyboard",
            [](O& o) {
                // Separate statements fix the order of making, keyboard and then transcriber; as
                // arguments of one call their order would be unspecified. Release runs the other
                // way round: in-air keyboard, transcriber, keyboard, unless the latter two existed
                // earlier in another order.
                auto keyboard = o.get<Keyboard>();
                auto transcriber = o.get<Transcriber>();
                return std::make_shared<InAirKeyboard>(o.view(), keyboard, transcriber);
            },
            in_air_keyboard_actions),
        handler_entry<SpeakerIdentification>(
            "SpeakerIdentification", [](O& o) { return std::make_shared<SpeakerIdentification>(o.view()); },
            speaker_identification_actions),
        {"CustomizeGestureNotification", std::nullopt, customize_gesture_notification_action},
    };
}

// Objects the handlers share that no events.json entry names.
std::vector<ObjectMaker> shared_objects() {
    // ExerciseDisplay and ExtremityCircles are each used by several handlers, which thereby act on
    // one display. Having no row, they cannot be requested by name.
    return {
        object_maker<ExerciseDisplay>([](O& o) { return std::make_shared<ExerciseDisplay>(o.view()); }),
        object_maker<ExtremityCircles>([](O& o) { return std::make_shared<ExtremityCircles>(o.view()); }),
    };
}

const std::vector<HandlerEntry>& table() {
    // Built on first use and never changed afterwards, so the entry pointers handed out by
    // find_entry stay valid.
    static const std::vector<HandlerEntry> entries = build_table();
    return entries;
}

const std::vector<ObjectMaker>& makers() {
    // Must be static: HandlerObjects keeps a reference to this vector, not a copy.
    static const std::vector<ObjectMaker> all = [] {
        std::vector<ObjectMaker> out = shared_objects();
        for (const auto& entry : table()) {
            // Rows such as ModeChange have no object and so add no maker.
            if (entry.object) out.push_back(*entry.object);
        }
        return out;
    }();
    return all;
}

const HandlerEntry* find_entry(const std::string& handler_name) {
    for (const auto& entry : table()) {
        if (entry.name == handler_name) return &entry;
    }
    return nullptr;
}

}  // namespace

// The match is exact, including case. The action is returned as a copy because callers pass a
// table built just for this lookup, which is gone once the request returns.
HandlerAction find_action(const ActionTable& table, const std::string& function_name, const std::string& handler_name) {
    for (const auto& [name, action] : table) {
        if (name == function_name) return action;
    }
    throw UndefinedHandlerFunctionError("Attempt to get an undefined event handler function:" +
                                        printable_text(function_name) + " from " + handler_name);
}

const std::vector<std::string>& GestureEventHandlers::handler_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& entry : table()) out.push_back(entry.name);
        return out;
    }();
    return names;
}

// True means only that a row exists. GamingJoystick gives true even on a machine where requesting
// it throws HandlerUnavailableError.
bool GestureEventHandlers::handler_available(const std::string& handler_name) { return find_entry(handler_name); }

// Makes no handler object yet; that waits for the first request.
GestureEventHandlers::GestureEventHandlers(ModeChangeMethod mode_change_method, View* view, RunContext& context)
    : _objects(makers(), std::move(mode_change_method), view, context) {}

GestureEventHandlers::~GestureEventHandlers() = default;

HandlerAction GestureEventHandlers::get_handler_func(const std::string& handler_name, const std::string& function_name) {
    const HandlerEntry* entry = find_entry(handler_name);
    // An unknown handler name fails before any object is made.
    if (!entry) throw ValuesRuntimeError({Value("Attempt to get an undefined event handler:"), Value(handler_name)});
    // For handler_entry rows the object is made, and on_request run, before the function name is
    // checked. So an unknown function of ExtremityActions still leaves its object in place and its
    // circles set.
    return entry->get_action(_objects, function_name);
}

}  // namespace vexmoro
