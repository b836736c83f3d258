#pragma once
// The nose box: draws the box and the nose point over the preview, reports which corners of the
// calibrated range are set, moves the box's centre and rescales it together with the cursor
// scaling of nose-box steering. Centre and half-size live in the configuration's memory.
#include <memory>
#include <string>

#include "common/value.hpp"
#include "core/event_arguments.hpp"
#include "gesture_event_handlers/handler_action_tables.hpp"

namespace vexmoro {

class View;
class MonitorTracker;
class Config;

class NoseBox {
public:
    // Reads the box from the configuration and shows it.
    NoseBox(View* view, MonitorTracker* monitor_tracker);

    // Shows the box with `nose_point` (camera fractions), or without one.
    void update_nose_box(const std::optional<FramePoint>& nose_point = std::nullopt);
    void remove_nose_box();
    void update_boundaries_text(const std::string& direction);
    // Moves the centre to camera fractions in the configuration; does not redraw.
    void update_nose_box_centre(const FramePoint& nose_box_centre);
    // Shows which corners are set and redraws; when `change` is true first moves the centre and
    // multiplies the box size and the cursor scaling by `nose_box_adjustment`.
    void update_nose_box_boundaries(bool change, const FramePoint& nose_box_centre, double nose_box_adjustment);

    View* _view;
    MonitorTracker* _monitor_tracker;
    Config* config;
    Value _nose_box_size;
    Value nose_box_centre_X;
    Value nose_box_centre_Y;
};

// Function name -> action, for the handler name "NoseBox".
ActionTable nose_box_actions(const std::shared_ptr<NoseBox>& nose_box);

}  // namespace vexmoro
