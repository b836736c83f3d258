/*
 * Keeps a map from trigger name to a tuple of point, activated flag and count, and sends the view
 * a full copy at each change. Coordinates are read from the configuration once per given list and
 * stored apart from the circles, so a call without a list can reset the circles without reading
 * again.
 */
#include "gesture_event_handlers/extremity_circles.hpp"

#include "common/errors.hpp"
#include "tools/config.hpp"
#include "tools/view.hpp"

namespace vexmoro {

ExtremityCircles::ExtremityCircles(View* view) : _view(view) {}

void ExtremityCircles::_show(const Value& circles) {
    if (_view) _view->update_display_element("extremity_circles_element", {{"extremity_circles_dict", circles.deep_copy()}});
}

void ExtremityCircles::_set_extremity_coordinates(const std::vector<std::string>& activated_extremities) {
    // Emptied before the lookups: if a trigger or its coordinates are missing, the KeyError leaves
    // an empty map here, neither the old list nor half of the new one.
    _extremity_coordinates = Value::map();
    const Value triggers = Config::getinstance().get_editor().get_data("body_gestures/extremity_triggers");
    Value coordinates = Value::map();
    for (const auto& name : activated_extremities) {
        const Value* entry = triggers.as_map().find(name);
        if (!entry) throw KeyError(Value(name).repr());
        const Value* point = entry->as_map().find("coordinates");
        if (!point) throw KeyError(Value("coordinates").repr());
        coordinates.as_map().set(name, *point);
    }
    _extremity_coordinates = coordinates;
}

void ExtremityCircles::set_extremity_circles_dict(const std::optional<std::vector<std::string>>& activated_extremities) {
    if (activated_extremities) _set_extremity_coordinates(*activated_extremities);
    if (!_extremity_coordinates) throw ValueError("no extremity circles to display: no list was given yet");
    Value circles = Value::map();
    for (const auto& [name, point] : _extremity_coordinates->as_map()) {
        if (!point.is_sequence() || point.size() != 2)
            throw ValueError("the coordinates of the extremity trigger '" + name + "' must be two values (expected 2)");
        // A point of 120 and 80 becomes ((120, 80), false, 0).
        circles.as_map().set(name, Value::tuple({Value::tuple({point[0], point[1]}), Value(false), Value(0)}));
    }
    // Assigned after every point has passed the check, so a malformed one leaves the previous
    // circles in place.
    _extremity_circles_dict = circles;
    _show(_extremity_circles_dict);
}

void ExtremityCircles::update_extremity_circle(const std::string& extremity, int64_t repeats, bool activated) {
    Value* circle = _extremity_circles_dict.as_map().find(extremity);
    // The point is carried over from the old tuple and the rest is replaced: ((120, 80), false, 0)
    // updated with count 3 and activated true becomes ((120, 80), true, 3).
    if (circle) *circle = Value::tuple({(*circle)[0], Value(activated), Value(repeats)});
    _show(_extremity_circles_dict);
}

void ExtremityCircles::clear_extremity_circles() { _show(Value::map()); }

}  // namespace vexmoro
