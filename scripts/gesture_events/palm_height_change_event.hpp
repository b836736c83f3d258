#pragma once
// Chooses the area-of-interest level by the hand's distance: the palm height of a hand facing the
// camera falls in a bracket of "events/palm_height_change/levels" (ascending lower bounds); a new
// level seen on "events/palm_height_change/frames_for_switch" consecutive counted frames is sent
// with "level_change"(level). set_up sends the starting level, removal "level_change"() without one.
// Levels stay within the brackets and the area of interest's own levels
// ("handlers/aoi/spacing_levels"): a palm nearer or farther than every bound gets the nearest level.
#include <optional>
#include <vector>

#include "common/value.hpp"
#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class PalmHeightChangeEvent : public SimpleGestureEvent {
public:
    explicit PalmHeightChangeEvent(std::optional<int64_t> active_level = std::nullopt);

    void set_up() override;
    void update() override;
    bool _check_state() override;
    void force_deactivate() override;
    // "level_change" must be bound.
    void set_trigger_functions(const TriggerFunctions& funcs) override;

    // The level of the slot gesture's palm height; nullopt when there is no usable level.
    std::optional<int64_t> _get_level();
    // The level for a palm height by the brackets alone: -1 below the first bound.
    int64_t _bracket_of(double palm_height) const;

    std::vector<double> _palm_height_levels;
    double _n_frames_for_switch = 0;
    std::optional<int64_t> _active_level;
    std::optional<int64_t> _prev_level;
    int64_t _frame_count = 0;
    // Highest level sent: the number of bounds or of area-of-interest levels, whichever is less, minus 1.
    int64_t _top_level = -1;

private:
    // A level while the hand is up; no level when the event is removed.
    Trigger<int64_t> _level_change{_triggers, "level_change"};
    Trigger<> _level_change_ended{_triggers, "level_change"};
};

}  // namespace vexmoro
