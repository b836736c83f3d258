/*
 * Turns extremity triggers into keyboard and mouse input and keeps their circles in step. The
 * trigger marks the circle active and puts a key_down key down; the release marks it inactive and
 * then lets that key go, or sends the single press or click of the other types. A flag limits the
 * circle setup to once until the circles are cleared.
 */
#include "gesture_event_handlers/extremity_actions.hpp"

#include "gesture_event_handlers/extremity_circles.hpp"
#include "tools/config.hpp"

namespace vexmoro {

namespace {
bool is(const Value& action_type, const char* text) { return action_type.is_text() && action_type.as_text() == text; }
std::string key_name(const Value& key) { return key.is_text() ? key.as_text() : std::string(); }
}  // namespace

ExtremityActions::ExtremityActions(std::shared_ptr<ExtremityCircles> extremity_circles)
    : _extremity_circles(std::move(extremity_circles)) {}

void ExtremityActions::set_extremity_circles(const std::optional<std::vector<std::string>>& extremities) {
    // A second setup would rebuild the circles as inactive at 0 and lose the counts shown so far.
    if (_circles_displaying) return;
    std::vector<std::string> names;
    if (extremities) {
        names = *extremities;
    } else {
        // The activated names are read at this moment, so a trigger activated later gets its
        // circle only after a clear and a new setup.
        const Value activated = Config::getinstance().get_editor().get_activated_gesture_names("extremity_triggers");
        for (const Value& name : activated.as_list()) names.push_back(name.as_text());
    }
    _extremity_circles->set_extremity_circles_dict(names);
    // Reached only when the setup did not throw; after missing or malformed coordinates the next
    // call tries again.
    _circles_displaying = true;
}

void ExtremityActions::trigger_action(const std::string& extremity, const Value& action_type, int64_t repeats,
                                      const Value& key) {
    // A trigger without a circle is passed over by this update, but its key still goes down below.
    _extremity_circles->update_extremity_circle(extremity, repeats, true);
    if (is(action_type, "key_down")) _keyboard.key_down(key_name(key));
}

void ExtremityActions::held_action(const Value& action_type, const Value& key) {
    if (is(action_type, "key_down")) _keyboard.key_down(key_name(key));
}

void ExtremityActions::release_action(const std::string& extremity, const Value& action_type, int64_t repeats,
                                      const Value& key) {
    // For a key_press, the trigger call only coloured the circle; the key is pressed once here,
    // after the circle has turned inactive.
    _extremity_circles->update_extremity_circle(extremity, repeats, false);
    if (is(action_type, "key_press")) {
        _keyboard.key_press(key_name(key));
    } else if (is(action_type, "left_click")) {
        _clicker.left_click();
    } else if (is(action_type, "right_click")) {
        _clicker.right_click();
    } else if (is(action_type, "key_down")) {
        // Ends the hold begun in trigger_action or held_action, so it needs the same key name as
        // those calls.
        _keyboard.key_up(key_name(key));
    }
}

void ExtremityActions::clear_extremity_circles() {
    _extremity_circles->clear_extremity_circles();
    _circles_displaying = false;
}


ActionTable extremity_actions(const std::shared_ptr<ExtremityActions>& actions) {
    // The braced values repeat the header's default arguments, which a member pointer does not
    // carry.
    return {
        {"set_extremity_circles",
         bind_action(actions, "set_extremity_circles", &ExtremityActions::set_extremity_circles, {Value()})},
        {"trigger_action",
         bind_action(actions, "trigger_action", &ExtremityActions::trigger_action, {Value(0), Value()})},
        {"held_action", bind_action(actions, "held_action", &ExtremityActions::held_action, {Value()})},
        {"release_action",
         bind_action(actions, "release_action", &ExtremityActions::release_action, {Value(0), Value()})},
        {"clear_extremity_circles",
         bind_action(actions, "clear_extremity_circles", &ExtremityActions::clear_extremity_circles)},
    };
}

}  // namespace vexmoro
