#pragma once
// The shooter modes' actions: lists of walking keys and button keys held by scan code, the
// mode's extremity circles and the "walking" counter.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/value.hpp"
#include "gesture_event_handlers/handler_action_tables.hpp"
#include "gesture_event_handlers/held_keys.hpp"
#include "gesture_event_handlers/walking_overlays.hpp"

namespace vexmoro {

class ExerciseDisplay;
class ExtremityCircles;

class FpsActions {
public:
    FpsActions(std::shared_ptr<ExerciseDisplay> exercise_display, std::shared_ptr<ExtremityCircles> extremity_circles);
    virtual ~FpsActions() = default;

    // Key names; an empty name presses nothing.
    void walking_trigger_action(int64_t walking_repeats, const std::vector<std::string>& key_list);
    void held_action(const std::vector<std::string>& key_list);
    void walking_release_action(const std::vector<std::string>& key_list);
    // A button's key goes down and up with it; a walking-pad trigger has none.
    void extremity_trigger_action(const std::string& extremity_name, int64_t repeats,
                                  const std::optional<std::string>& key = std::nullopt);
    void extremity_release_action(const std::string& extremity_name, int64_t repeats,
                                  const std::optional<std::string>& key = std::nullopt);
    // The circles of `extremity_list` and the counter, each once until this handler clears it.
    void set_displays(const std::vector<std::string>& extremity_list);
    // Clears what this handler shows and releases every key it holds.
    void clear_display();

    const HeldKeys& held_keys() const { return _keys; }

private:
    WalkingOverlays _overlays;
    HeldKeys _keys;
};

// The gamepad-layout modes press keyboard keys exactly as the shooter modes do; a type of its own
// gives it its own instance.
class GamepadActions : public FpsActions {
public:
    using FpsActions::FpsActions;
};

ActionTable fps_actions(const std::shared_ptr<FpsActions>& actions);
ActionTable gamepad_actions(const std::shared_ptr<GamepadActions>& actions);

}  // namespace vexmoro
