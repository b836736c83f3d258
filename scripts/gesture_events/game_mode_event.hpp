#pragma once
// What the shooter and gamepad game modes share: the walking game's state machine with a key
// policy of their own. Walking presses key lists, extremity triggers of a walking pad choose them
// and further extremity triggers are buttons with keys of their own. GameModeEvent presses the
// keys of the walking-pad triggers held while walking; CurrentKeyMode makes a touched walking-pad
// trigger's key the one walking holds; FixedKeyMode has no up trigger: walking holds the up key and
// the other triggers are buttons. Each family (fps_event, gamepad_event) builds its modes from
// these over its own base.
#include <optional>
#include <string>
#include <vector>

#include "gesture_events/extremity_walking_event.hpp"

namespace vexmoro {

using KeyList = std::vector<std::string>;

// What distinguishes one game mode from another besides its key policy.
struct GameModeLayout {
    std::string key_section;             // "events/fps_mode_keys" or "events/gamepad_mode_keys"
    NameSet gesture_types;
    std::vector<std::string> circles;    // the circles set_up asks for
    bool left_handed_circles = false;    // a left-handed current mode takes the "_rh" circles
};

class GameModeEvent : public ExtremityWalkingEvent {
public:
    // Second phase of construction: runs the most derived key set-up, which a constructor cannot.
    void finish_construction() { _set_extremity_keys(); }

    // The exercise set with walking, then "set_displays" with the layout's circles: those of the
    // current mode's handedness, as the mode controller published it for the mode being set up.
    void set_up() override;

protected:
    GameModeEvent(RunContext& context, GameModeLayout layout);

    virtual void _set_extremity_keys();
    // The key list walking uses; none builds it from the walking-pad triggers held.
    virtual std::optional<KeyList> _explicit_walking_keys() const { return std::nullopt; }

    // The key policy. One press a frame, with the sum of both legs' steps.
    void _walking_trigger_action(int64_t steps) override;
    void _walking_hold_action() override;
    // Without an explicit list, the keys of every extremity go up, held or not.
    void _walking_release_action() override;
    // A button fires with its key, a walking-pad trigger without; a trigger in neither map fires nothing.
    void _extremity_trigger_action(const std::string& gesture_type) override;
    // A button held holds its key.
    void _extremity_hold_action(const std::string& gesture_type) override;
    void _extremity_release_action(const std::string& gesture_type) override;

    // The steps CurrentKeyMode and FixedKeyMode add, written once for both families.
    // Walking starts on the up trigger's key.
    void _take_up_key_as_current();
    // A walking-pad trigger's key becomes the one walking holds.
    void _switch_to_pad_key(const std::string& gesture_type);
    // Every trigger but up is a button; walking holds the up key.
    void _set_fixed_keys();

private:
    // Keys of the walking map (in its order) whose trigger is activated, or the explicit list.
    KeyList _walking_key_list() const;
    std::string _reported_name(const std::string& gesture_type) const;
    bool _is_button(const std::string& gesture_type) const;
    std::optional<std::string> _button_key(const std::string& gesture_type) const;

    GameModeLayout _layout;
    Value _button_keys = Value::map();
    // Appended to the walking-pad names the triggers report, to match the circles shown.
    std::string _circle_suffix;

    // The triggers that pass key lists, and a button's key beside a trigger's name and count.
    Trigger<KeyList> _set_circles;
    Trigger<int64_t, KeyList> _walking_keys_triggered;                               // repeats, keys
    Trigger<std::string, int64_t, std::optional<std::string>> _button_triggered;     // name, repeats, key
    Trigger<KeyList> _keys_held;
    Trigger<KeyList> _walking_keys_released;
    Trigger<std::string, int64_t, std::optional<std::string>> _button_released;      // name, repeats, key
};

// Walking holds the key of the last walking-pad trigger touched.
template <class Base>
class CurrentKeyMode : public Base {
protected:
    using Base::Base;

    void _set_extremity_keys() override {
        Base::_set_extremity_keys();
        this->_take_up_key_as_current();
    }
    std::optional<KeyList> _explicit_walking_keys() const override { return KeyList{this->_current_key}; }
    void _extremity_trigger_action(const std::string& gesture_type) override {
        Base::_extremity_trigger_action(gesture_type);
        this->_switch_to_pad_key(gesture_type);
    }
};

// No up trigger: walking holds the up key, every other trigger is a button.
template <class Base>
class FixedKeyMode : public Base {
protected:
    using Base::Base;

    void _set_extremity_keys() override { this->_set_fixed_keys(); }
};

}  // namespace vexmoro
