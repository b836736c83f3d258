#pragma once
// One spoken command, one action: watches the speech gesture named by the phrase and calls the
// trigger of the same name once per activation, with the hotkey's key names, with the phrase (for
// the custom-gesture notification), or with nothing (a mode change, a click).
#include <string>

#include "common/value.hpp"
#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class SpeechEvent : public SimpleGestureEvent {
public:
    // `hotkey_combo`: none, or a list of key names (TypeError otherwise).
    explicit SpeechEvent(const std::string& phrase, const Value& hotkey_combo = Value(),
                         const std::string& action_type = "");

    void update() override;
    bool _check_state() override;

    std::string _phrase;
    Value _hotkey_combo;
    std::string _action_type;

private:
    // Named by the phrase; its arguments are fixed by the entry: the key names of the combination,
    // the phrase for a custom gesture's notice, or none.
    DataTrigger _spoken;
};

}  // namespace vexmoro
