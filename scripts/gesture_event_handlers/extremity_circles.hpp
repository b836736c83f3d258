#pragma once
// The extremity-trigger circles of the preview window: one disc per trigger at its calibrated
// point, green while activated, with its count; handed whole to the view's
// "extremity_circles_element" each time they change. One per handler dispatcher.
#include <optional>
#include <string>
#include <vector>

#include "common/value.hpp"

namespace vexmoro {

class View;

class ExtremityCircles {
public:
    explicit ExtremityCircles(View* view);

    // Shows the listed triggers (coordinates read from the configuration now) inactive at 0,
    // replacing every circle; without a list, the last list's circles reset.
    void set_extremity_circles_dict(const std::optional<std::vector<std::string>>& activated_extremities = std::nullopt);
    // Sets one circle's state and count and shows all circles. A trigger without a circle has no
    // place to be drawn and is left out.
    void update_extremity_circle(const std::string& extremity, int64_t repeats = 0, bool activated = false);
    // Takes the circles off the view; they are kept for the next update.
    void clear_extremity_circles();

    const Value& circles() const { return _extremity_circles_dict; }

private:
    void _set_extremity_coordinates(const std::vector<std::string>& activated_extremities);
    void _show(const Value& circles);

    View* _view;
    Value _extremity_circles_dict = Value::map();
    std::optional<Value> _extremity_coordinates;  // trigger -> coordinates, in list order
};

}  // namespace vexmoro
