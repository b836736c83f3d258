#include "gesture_events/game_mode_event.hpp"

#include "common/clock.hpp"
#include "common/errors.hpp"
#include "tools/config.hpp"

namespace vexmoro {

namespace {

const char* const kUp = "up_walking_extremity";

bool is_walking_pad(const std::string& name) {
    const std::string tail = "_walking";
    return name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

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

std::optional<std::string> GameModeEvent::_key_of(const Value& map, const std::string& gesture_type) {
    const Value* key = map.as_map().find(gesture_type);
    if (!key || key->is_none()) return std::nullopt;
    return key->as_text();
}

void GameModeEvent::_set_extremity_keys() {
    Config& config = Config::getinstance();
    _walking_keys = config.get_data(_layout.key_section + "/walking_extremities");
    _button_keys = config.get_data(_layout.key_section + "/button_extremities");
    for (const Value* map : {&_walking_keys, &_button_keys})
        for (const auto& [name, key] : map->as_map()) {
            auto info = _gesture_info_dict.find(name);
            if (info == _gesture_info_dict.end()) throw KeyError(Value(name).repr());
            info->second.key = key.is_none() ? std::nullopt : std::optional<std::string>(key.as_text());
        }
}

void GameModeEvent::set_up() {
    _context.set_exercise_set("no_equipment");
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

void GameModeEvent::update() {
    const std::optional<KeyList> keys = _explicit_walking_keys();
    if (_held_before_release) _hold_walking_after_release(keys);
    _check_triggered();
    _check_held(keys);
    _check_released();
}

std::vector<GameModeEvent::ExtremitySummary> GameModeEvent::_get_extremity_dict(bool activated_only) const {
    std::vector<ExtremitySummary> out;
    for (const auto& [name, info] : _gesture_info_dict) {
        if (is_walking_state(name) || (activated_only && !info.activated)) continue;
        out.push_back({name, info.repeats, info.key});
    }
    return out;
}

KeyList GameModeEvent::_walking_key_list(const std::vector<ExtremitySummary>& held) const {
    KeyList keys;
    for (const auto& [name, key] : _walking_keys.as_map())
        for (const auto& h : held)
            if (h.gesture_type == name && key.is_text()) keys.push_back(key.as_text());
    return keys;
}

void GameModeEvent::_check_triggered() {
    bool step = false;
    for (const auto& name : _gesture_types) {
        Info& info = _gesture_info_dict.at(name);
        if (!info.state || info.activated) continue;
        info.activated = true;
        if (is_walking_state(name) && !_held_before_release) {
            step = true;
            info.repeats += 1;
        } else {
            _extremity_trigger_action(name);
        }
        info.released_time = perf_counter();
    }
    if (step) _walking_trigger_action(_explicit_walking_keys());
}

void GameModeEvent::_extremity_trigger_action(const std::string& gesture_type) {
    Info& info = _gesture_info_dict.at(gesture_type);
    const std::string name = _reported_name(gesture_type);
    if (auto key = _key_of(_button_keys, gesture_type); _button_keys.as_map().find(gesture_type)) {
        _button_triggered(name, info.repeats, key);
    } else if (_walking_keys.as_map().find(gesture_type)) {
        _extremity_triggered(name, info.repeats);
    }
    info.released_time = perf_counter();
}

void GameModeEvent::_walking_trigger_action(const std::optional<KeyList>& key_list) {
    const KeyList keys = key_list ? *key_list : _walking_key_list(_get_extremity_dict(true));
    _walking_keys_triggered(_get_walking_repeats(), keys);
}

void GameModeEvent::_check_held(const std::optional<KeyList>& key_list) {
    const auto held = _get_extremity_dict(true);
    for (const auto& name : _gesture_types) {
        const Info& info = _gesture_info_dict.at(name);
        if (!info.activated || !_slot_filled(name)) continue;
        if (_time_since_state_released(name) > _hold_key_down_interval) _hold_action(name, held, key_list);
    }
}

void GameModeEvent::_hold_action(const std::string& gesture_type, const std::vector<ExtremitySummary>& held,
                                const std::optional<KeyList>& key_list) {
    if (is_walking_state(gesture_type) && !_held_before_release) {
        _keys_held(key_list ? *key_list : _walking_key_list(held));
    } else if (_button_keys.as_map().find(gesture_type)) {
        // A button without a key holds the empty name, which presses nothing.
        _keys_held(KeyList{_key_of(_button_keys, gesture_type).value_or("")});
    }
    _gesture_info_dict.at(gesture_type).released_time = perf_counter();
}

void GameModeEvent::_extremity_release_action(const std::string& gesture_type) {
    Info& info = _gesture_info_dict.at(gesture_type);
    info.repeats += 1;
    const std::string name = _reported_name(gesture_type);
    if (_button_keys.as_map().find(gesture_type)) {
        _button_released(name, info.repeats, _key_of(_button_keys, gesture_type));
    } else {
        _extremity_released(name, info.repeats);
    }
}

void GameModeEvent::_hold_walking_after_release(const std::optional<KeyList>& key_list) {
    if (perf_counter() - _event_released_time < _exercise_release_interval) {
        if (_time_since_state_released("walking_left_state") > _hold_key_down_interval ||
            _time_since_state_released("walking_right_state") > _hold_key_down_interval)
            _walking_hold_action(key_list);
        return;
    }
    _walking_release_action(key_list);
}

void GameModeEvent::_walking_hold_action(const std::optional<KeyList>& key_list) {
    _keys_held(key_list ? *key_list : _walking_key_list(_get_extremity_dict(true)));
    const double now = perf_counter();
    _gesture_info_dict.at("walking_left_state").released_time = now;
    _gesture_info_dict.at("walking_right_state").released_time = now;
}

void GameModeEvent::_walking_release_action(const std::optional<KeyList>& key_list) {
    if (key_list) {
        _walking_keys_released(*key_list);
    } else {
        KeyList keys;
        for (const auto& e : _get_extremity_dict(false))
            if (e.key) keys.push_back(*e.key);
        _walking_keys_released(keys);
    }
    _event_released_time = perf_counter();
    _held_before_release = false;
    _check_state();
}

// ---- The steps of the current-key and fixed-key modes ----

void GameModeEvent::_take_up_key_as_current() { _current_key = _gesture_info_dict.at(kUp).key.value_or(""); }

void GameModeEvent::_switch_current_key(const std::string& gesture_type) {
    if (!_walking_keys.as_map().find(gesture_type)) return;
    const std::string new_key = _gesture_info_dict.at(gesture_type).key.value_or("");
    // The key walking holds now goes up before another takes its place.
    if (new_key != _current_key && _walking_key_down()) _walking_keys_released(KeyList{_current_key});
    _current_key = new_key;
}

void GameModeEvent::_set_fixed_keys() {
    Config& config = Config::getinstance();
    const Setting buttons = config.get_data(_layout.key_section + "/button_extremities");
    const Setting walking = config.get_data(_layout.key_section + "/walking_extremities");
    Value merged = Value::map();
    for (const Setting* map : {&buttons, &walking})
        for (const auto& [name, key] : map->as_map()) merged.as_map()[name] = key;
    const Value* up = merged.as_map().find(kUp);
    if (!up) throw KeyError(Value(kUp).repr());
    _current_key = up->as_text();
    Value without_up = Value::map();
    for (const auto& [name, key] : merged.as_map())
        if (name != kUp) without_up.as_map()[name] = key;
    _button_keys = without_up;
    _walking_keys = Value::map();
}

}  // namespace vexmoro
