#include "gesture_events/speech_event.hpp"

#include "common/errors.hpp"
#include "gesture_events/event_helpers.hpp"

namespace vexmoro {

SpeechEvent::SpeechEvent(const std::string& phrase, const Value& hotkey_combo, const std::string& action_type)
    : SimpleGestureEvent({phrase}, {phrase}, {"speech"}),
      _phrase(phrase),
      _hotkey_combo(hotkey_combo),
      _action_type(action_type) {
    if (!hotkey_combo.is_none() && !hotkey_combo.is_sequence()) {
        throw TypeError("hotkey_combo must be a list of key names, not " + std::string(hotkey_combo.type_name()));
    }
    _gestures = {{"speech", {{phrase, nullptr}}}};
}

bool SpeechEvent::_check_state() {
    _state = _gestures["speech"][_phrase] != nullptr;
    return _state;
}

void SpeechEvent::update() {
    // A present combination wins, even an empty one; the action type is then not consulted.
    if (!_hotkey_combo.is_none()) {
        call_trigger(_event_triggers, _phrase, _hotkey_combo.as_list());
    } else if (_action_type == "CustomizedGesture") {
        call_trigger(_event_triggers, _phrase, {Value(_phrase)});
    } else {
        call_trigger(_event_triggers, _phrase, {});
    }
}

}  // namespace vexmoro
