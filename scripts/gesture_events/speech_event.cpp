#include "gesture_events/speech_event.hpp"

#include "common/errors.hpp"
#include "common/named_args.hpp"
#include "gesture_events/event_helpers.hpp"

namespace vexmoro {

namespace {

// What the trigger passes. A present combination wins, even an empty one; the action type is then
// not consulted.
std::vector<Value> arguments_of(const std::string& phrase, const Value& hotkey_combo, const std::string& action_type) {
    if (!hotkey_combo.is_none()) {
        if (!hotkey_combo.is_sequence()) {
            // An ArgumentError, so that a refusal of an events.json entry names the argument's place.
            throw ArgumentError("hotkey_combo",
                                "hotkey_combo must be a list of key names, not " + std::string(hotkey_combo.type_name()));
        }
        return ValueList(hotkey_combo.as_list());
    }
    if (action_type == "CustomizedGesture") return {Value(phrase)};
    return {};
}

}  // namespace

SpeechEvent::SpeechEvent(const std::string& phrase, const Value& hotkey_combo, const std::string& action_type)
    : SimpleGestureEvent({phrase}, {phrase}, {"speech"}),
      _phrase(phrase),
      _hotkey_combo(hotkey_combo),
      _action_type(action_type),
      _spoken(arguments_of(phrase, hotkey_combo, action_type)) {
    _triggers.declare(phrase, _spoken);
    _gestures = {{"speech", {{phrase, nullptr}}}};
}

bool SpeechEvent::_check_state() {
    _state = _gestures["speech"][_phrase] != nullptr;
    return _state;
}

void SpeechEvent::update() { _spoken(); }

}  // namespace vexmoro
