/*
 * Maps palm height to a level and sends a change only after the new level has persisted.
 * _get_level turns the slot's hand position into a clamped level, and update compares it with the
 * level last sent and the one last seen. The constructor must have read the bounds first, as they
 * fix _top_level, which limits both the starting level and later ones.
 */
#include "gesture_events/palm_height_change_event.hpp"

#include <algorithm>

#include "gesture_events/hand_event_helpers.hpp"
#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"

namespace vexmoro {

PalmHeightChangeEvent::PalmHeightChangeEvent(std::optional<int64_t> active_level)
    : SimpleGestureEvent({"facing_camera"}, {"level_change"}, {"hand"}), _active_level(active_level),
      _prev_level(active_level) {
    _gestures = {{"hand", {{"facing_camera", nullptr}}}};
    auto& config = Config::getinstance();
    for (const Setting& bound : config.get_data("events/palm_height_change/levels").elements())
        _palm_height_levels.push_back(bound.as_float());
    _n_frames_for_switch = config.get_data("events/palm_height_change/frames_for_switch").as_float();
    const auto aoi_levels = static_cast<int64_t>(config.get_data("handlers/aoi/spacing_levels").as_list().size());
    // Four bounds and three area-of-interest levels give 2; an empty list on either side gives -1,
    // meaning no usable level.
    _top_level = std::min(static_cast<int64_t>(_palm_height_levels.size()), aoi_levels) - 1;
}

void PalmHeightChangeEvent::set_trigger_functions(const TriggerFunctions& funcs) {
    SimpleGestureEvent::set_trigger_functions(funcs);
    require_triggers("PalmHeightChangeEvent", _triggers, {"level_change"});
}

bool PalmHeightChangeEvent::_check_state() {
    _state = _gestures["hand"]["facing_camera"] != nullptr;
    return _state;
}

int64_t PalmHeightChangeEvent::_bracket_of(double palm_height) const {
    for (std::size_t i = 0; i < _palm_height_levels.size(); ++i)
        if (palm_height < _palm_height_levels[i]) return static_cast<int64_t>(i) - 1;
    return static_cast<int64_t>(_palm_height_levels.size()) - 1;
}

std::optional<int64_t> PalmHeightChangeEvent::_get_level() {
    // Also keeps the clamp below valid, since its upper limit must not be under 0.
    if (_top_level < 0) return std::nullopt;
    auto position = hand_position_of(_gestures["hand"]["facing_camera"]);
    auto height = position ? position->get_palm_height() : std::nullopt;
    if (!height) return std::nullopt;
    return std::clamp<int64_t>(_bracket_of(*height), 0, _top_level);
}

void PalmHeightChangeEvent::set_up() {
    const int64_t start = _active_level ? *_active_level : 0;
    // The inner max keeps the clamp's limits in order when _top_level is -1; level 0 is sent then.
    _level_change(std::clamp<int64_t>(start, 0, std::max<int64_t>(_top_level, 0)));
}

void PalmHeightChangeEvent::update() {
    auto level = _get_level();
    // A frame without a usable height leaves the count as it is, neither adding to it nor
    // resetting it.
    if (!level) return;
    if (level == _active_level) {
        _frame_count = 0;
        return;
    }
    // A different candidate starts over: at level 0 with 3 frames needed, the sequence 2, 2, 1, 1,
    // 1 sends only level 1, on the fifth frame.
    if (_prev_level != level) _frame_count = 0;
    ++_frame_count;
    if (static_cast<double>(_frame_count) == _n_frames_for_switch) {
        _level_change(*level);
        _active_level = level;
    }
    _prev_level = level;
}

void PalmHeightChangeEvent::force_deactivate() { _level_change_ended(); }

}  // namespace vexmoro
