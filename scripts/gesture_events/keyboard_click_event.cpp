/*
 * Compares each gesture slot with a held flag kept beside it and turns the differences into key
 * calls. A filled slot sends click on every update, and the first update that finds it empty while
 * its flag is set sends one release. initialise_gestures gives both tables the same keys, and
 * force_deactivate works from the flags alone, whatever the slots hold.
 */
#include "gesture_events/keyboard_click_event.hpp"

#include "gesture_events/hand_event_helpers.hpp"
#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"

namespace vexmoro {

namespace {
NameSet key_gestures() {
    auto& config = Config::getinstance();
    const std::string suffix = "_" + config.get_data("events/keyboard/gesture_type").as_text();
    NameSet names;
    // A finger "index" with gesture type "touch" gives "index_touch"; a finger listed twice gives
    // one name, since the set drops duplicates.
    for (const Setting& finger : config.get_data("events/keyboard/landmarks").elements())
        names.insert(finger.as_text() + suffix);
    return names;
}
}  // namespace

KeyboardClickEvent::KeyboardClickEvent() : SimpleGestureEvent(key_gestures(), {"click", "release"}, {"dom_hand", "off_hand"}) {
    initialise_gestures();
}

void KeyboardClickEvent::initialise_gestures() {
    _gestures.clear();
    _click_held.clear();
    for (const auto& type : _bodypart_types) {
        for (const auto& name : _gesture_types) {
            _gestures[type][name] = nullptr;
            _click_held[type][name] = false;
        }
    }
}

void KeyboardClickEvent::set_trigger_functions(const TriggerFunctions& funcs) {
    SimpleGestureEvent::set_trigger_functions(funcs);
    require_triggers("KeyboardClickEvent", _triggers, {"click", "release"});
}

bool KeyboardClickEvent::_check_state() {
    // Does not look at the slots: the state must stay true with all of them empty, or update could
    // miss the one that just emptied.
    _state = !_gesture_types.empty();
    return _state;
}

void KeyboardClickEvent::update() {
    for (auto& [type, slots] : _gestures) {
        for (auto& [name, gesture] : slots) {
            bool& held = _click_held[type][name];
            if (gesture) {
                held = true;
                _click(type, name, gesture->get_time_held());
            } else if (held) {
                held = false;
                _release(type, name);
            }
        }
    }
}

void KeyboardClickEvent::force_deactivate() {
    // A key held on the keyboard must not stay down after the event is gone.
    for (auto& [type, flags] : _click_held) {
        for (auto& [name, held] : flags) {
            if (!held) continue;
            // Cleared before the call, so a repeated removal sends no second release.
            held = false;
            _release(type, name);
        }
    }
}

}  // namespace vexmoro
