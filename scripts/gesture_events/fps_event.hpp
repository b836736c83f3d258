#pragma once
// The shooter and gamepad game modes: walking on the spot presses the walking keys, extremity
// triggers of a walking pad choose them and further extremity triggers are buttons with keys of
// their own. FpsModeEvent presses the keys of the walking-pad triggers held while walking;
// CurrentKeyModeEvent makes a touched walking-pad trigger's key the one walking holds;
// FixedKeyModeEvent has no up trigger: walking holds the up key and the other triggers are buttons.
#include <optional>
#include <string>
#include <vector>

#include "gesture_events/extremity_walking_event.hpp"

namespace vexmoro {

using KeyList = std::vector<std::string>;

// What distinguishes one game mode from another besides its behaviour.
struct GameModeLayout {
    std::string key_section;             // "events/fps_mode_keys" or "events/gamepad_mode_keys"
    NameSet gesture_types;
    std::vector<std::string> circles;    // the circles set_up asks for
    bool left_handed_circles = false;    // a current mode named "...left..." takes the "_rh" circles
};

class FpsModeEvent : public ExtremityWalkingEvent {
public:
    explicit FpsModeEvent(GameModeLayout layout);

    // Second phase of construction: runs the most derived key set-up, which a constructor cannot.
    void finish_construction() { _set_extremity_keys(); }

    // The body module's mode, then "set_displays" with the layout's circles; the current mode's
    // name is read from the mode file now, so a mode switched to later chooses its own circles.
    void set_up() override;
    void update() override;

    struct ExtremitySummary {
        std::string gesture_type;
        int64_t repeats = 0;
        std::optional<std::string> key;
    };

    GameModeLayout _layout;
    Value _button_keys = Value::map();
    // Appended to the walking-pad names the triggers report, to match the circles shown.
    std::string _circle_suffix;

protected:
    virtual void _set_extremity_keys();
    // The key list walking uses; none builds it from the walking-pad triggers held.
    virtual std::optional<KeyList> _explicit_walking_keys() const { return std::nullopt; }

    void _hold_walking_after_release() override { _hold_walking_after_release(_explicit_walking_keys()); }
    void _walking_release_action() override { _walking_release_action(_explicit_walking_keys()); }
    void _check_triggered() override;
    void _extremity_trigger_action(const std::string& gesture_type) override;
    void _extremity_release_action(const std::string& gesture_type) override;

    void _hold_walking_after_release(const std::optional<KeyList>& key_list);
    void _walking_hold_action(const std::optional<KeyList>& key_list);
    void _walking_trigger_action(const std::optional<KeyList>& key_list);
    void _check_held(const std::optional<KeyList>& key_list);
    void _hold_action(const std::string& gesture_type, const std::vector<ExtremitySummary>& held,
                      const std::optional<KeyList>& key_list);
    void _walking_release_action(const std::optional<KeyList>& key_list);
    // Extremities in record order; only the activated ones when `activated_only`.
    std::vector<ExtremitySummary> _get_extremity_dict(bool activated_only) const;
    // Keys of the walking map (in its order) whose trigger is among `held`.
    KeyList _walking_key_list(const std::vector<ExtremitySummary>& held) const;
    std::string _reported_name(const std::string& gesture_type) const;
    static std::optional<std::string> _key_of(const Value& map, const std::string& gesture_type);
};

class CurrentKeyModeEvent : public FpsModeEvent {
public:
    using FpsModeEvent::FpsModeEvent;

protected:
    void _set_extremity_keys() override;
    std::optional<KeyList> _explicit_walking_keys() const override { return KeyList{_current_key}; }
    void _extremity_trigger_action(const std::string& gesture_type) override;
};

class FixedKeyModeEvent : public CurrentKeyModeEvent {
public:
    using CurrentKeyModeEvent::CurrentKeyModeEvent;

protected:
    void _set_extremity_keys() override;
};

class FpsMode1Event : public CurrentKeyModeEvent {
public:
    FpsMode1Event();
};

class FpsMode2Event : public FpsModeEvent {
public:
    FpsMode2Event();
};

class FpsMode3Event : public FixedKeyModeEvent {
public:
    FpsMode3Event();
};

}  // namespace vexmoro
