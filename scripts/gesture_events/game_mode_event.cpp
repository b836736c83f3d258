/*
 * Chooses which keys walking and extremity triggers send in the game modes. _set_extremity_keys()
 * loads the walking and button maps and must run before the actions, because they tell buttons
 * from walking-pad triggers by looking names up in those maps. Walking actions send an explicit
 * key list when a subclass gives one, else keys gathered from the extremities. set_up() fixes the
 * circle suffix that reported walking-pad names carry afterwards.
 */
#include "gesture_events/game_mode_event.hpp"

#include "common/errors.hpp"
#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"

namespace vexmoro {

namespace {

const char* const kUp = "up_walking_extremity";

// Expects a circle name: "up_walking" passes, while "up_walking_extremity" and the bare tail do
// not.
bool is_walking_pad(const std::string& name) {
    const std::string tail = "_walking";
    return name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// The base is initialised before _layout, so gesture_types is read before the layout is moved
// from.
GameModeEvent::GameModeEvent(RunContext& context, GameModeLayout layout)
    : ExtremityWalkingEvent(context, layout.gesture_types, default_event_trigger_types()), _layout(std::move(layout)) {
    // Keys travel as lists here, and a button's key after its name and count (a walking-pad
    // trigger reports its name and count alone).
    _triggers.redeclare("set_displays", {&_set_circles});
    _triggers.redeclare("walking_triggered", {&_walking_keys_triggered});
    _triggers.redeclare("extremity_triggered", {&_extremity_triggered, &_button_triggered});
    _triggers.redeclare("held", {&_keys_held});
    _triggers.redeclare("walking_released", {&_walking_keys_released});
    _triggers.redeclare("extremity_released", {&_extremity_released, &_button_released});
}

// Presence in the map decides, so a button whose key is null still counts as a button.
bool GameModeEvent::_is_button(const std::string& gesture_type) const {
    return _button_keys.as_map().find(gesture_type) != nullptr;
}

std::optional<std::string> GameModeEvent::_button_key(const std::string& gesture_type) const {
    const Value* key = _button_keys.as_map().find(gesture_type);
    if (!key || key->is_none()) return std::nullopt;
    return key->as_text();
}

void GameModeEvent::_set_extremity_keys() {
    Config& config = Config::getinstance();
    const Setting walking = config.get_data(_layout.key_section + "/walking_extremities");
    const Setting buttons = config.get_data(_layout.key_section + "/button_extremities");
    _walking_keys = walking;
    _button_keys = buttons;
    // Buttons come second, so a name in both maps ends up with its button key.
    for (const Setting* map : {&walking, &buttons})
        for (const auto& [name, key] : map->members()) {
            auto info = _gesture_info_dict.find(name);
            if (info == _gesture_info_dict.end()) throw KeyError(map->where(name) + " is not an extremity of a body game");
            info->second.key = key.is_none() ? std::nullopt : std::optional<std::string>(key.as_text());
        }
}

void GameModeEvent::set_up() {
    _context.set_exercise_set("no_equipment");
    // Cleared first, or a second set_up() for a right-handed mode would keep the old suffix.
    _circle_suffix.clear();
    if (_layout.left_handed_circles && _context.mode_traits().left_handed) _circle_suffix = "_rh";
    KeyList circles;
    for (const auto& name : _layout.circles) circles.push_back(is_walking_pad(name) ? name + _circle_suffix : name);
    _set_circles(circles);
}

std::string GameModeEvent::_reported_name(const std::string& gesture_type) const {
    const std::string name = extremity_name(gesture_type);
    return is_walking_pad(name) ? name + _circle_suffix : name;
}

KeyList GameModeEvent::_walking_key_list() const {
    if (auto keys = _explicit_walking_keys()) return *keys;
    KeyList keys;
    for (const auto& [name, key] : _walking_keys.as_map()) {
        auto info = _gesture_info_dict.find(name);
        // A trigger with a null key is skipped, so the list can be empty even while one is
        // activated.
        if (info != _gesture_info_dict.end() && info->second.activated && key.is_text()) keys.push_back(key.as_text());
    }
    return keys;
}

// ---- The key policy ----

void GameModeEvent::_walking_trigger_action(int64_t) {
    _walking_keys_triggered(_get_walking_repeats(), _walking_key_list());
}

void GameModeEvent::_walking_hold_action() { _keys_held(_walking_key_list()); }

void GameModeEvent::_walking_release_action() {
    if (auto keys = _explicit_walking_keys()) {
        _walking_keys_released(*keys);
        return;
    }
    // A trigger let go since the last hold is no longer activated, so releasing only the activated
    // ones could leave its key down.
    KeyList keys;
    for (const auto& [name, info] : _gesture_info_dict)
        if (!is_walking_state(name) && info.key) keys.push_back(*info.key);
    _walking_keys_released(keys);
}

void GameModeEvent::_extremity_trigger_action(const std::string& gesture_type) {
    const int64_t repeats = _gesture_info_dict.at(gesture_type).repeats;
    // Buttons are tested first, so a name in both maps fires as a button.
    if (_is_button(gesture_type)) {
        _button_triggered(_reported_name(gesture_type), repeats, _button_key(gesture_type));
    } else if (_walking_keys.as_map().find(gesture_type)) {
        _extremity_triggered(_reported_name(gesture_type), repeats);
    }
}

void GameModeEvent::_extremity_hold_action(const std::string& gesture_type) {
    // A button without a key holds the empty name, which presses nothing.
    if (_is_button(gesture_type)) _keys_held(KeyList{_button_key(gesture_type).value_or("")});
}

void GameModeEvent::_extremity_release_action(const std::string& gesture_type) {
    const int64_t repeats = _gesture_info_dict.at(gesture_type).repeats;
    if (_is_button(gesture_type)) {
        _button_released(_reported_name(gesture_type), repeats, _button_key(gesture_type));
    } else {
        _extremity_released(_reported_name(gesture_type), repeats);
    }
}

// ---- The steps of the current-key and fixed-key modes ----

void GameModeEvent::_take_up_key_as_current() { _current_key = _gesture_info_dict.at(kUp).key.value_or(""); }

// Names outside the walking map leave the current key alone; a walking-pad trigger without a key
// switches to the empty name.
void GameModeEvent::_switch_to_pad_key(const std::string& gesture_type) {
    if (_walking_keys.as_map().find(gesture_type))
        _switch_current_key(_gesture_info_dict.at(gesture_type).key.value_or(""));
}

void GameModeEvent::_set_fixed_keys() {
    Config& config = Config::getinstance();
    const Setting buttons = config.get_data(_layout.key_section + "/button_extremities");
    const Setting walking = config.get_data(_layout.key_section + "/walking_extremities");
    Value merged = Value::map();
    // Walking comes last, so its key wins for a name in both maps.
    for (const Setting* map : {&buttons, &walking})
        for (const auto& [name, key] : map->as_map()) merged.as_map()[name] = key;
    const Value* up = merged.as_map().find(kUp);
    if (!up) throw KeyError(walking.where(kUp) + " is missing");
    _current_key = up->as_text();
    // Up must not stay among the buttons, as its key is the one walking holds.
    Value without_up = Value::map();
    for (const auto& [name, key] : merged.as_map())
        if (name != kUp) without_up.as_map()[name] = key;
    _button_keys = without_up;
    // With no walking-pad names left, _switch_to_pad_key() finds nothing and the current key stays
    // the up key.
    _walking_keys = Value::map();
}

}  // namespace vexmoro
