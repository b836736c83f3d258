#pragma once
// The cursor where the user looks: every frame with the eye gesture "gaze_nose3d_gesture" active, the
// gaze and the 3D nose point are averaged over its newest positions and mapped to screen fractions for
// "move"(x, y). Its averaging and mapping are the gaze arithmetic the steering event and the
// calibration share.
#include <utility>
#include <vector>

#include "core/position.hpp"
#include "eye_module/eye_calculation.hpp"
#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class Config;

class EyeTrackingEvent : public SimpleGestureEvent {
public:
    EyeTrackingEvent();
    void update() override;
    bool _check_state() override;

    // Screen fractions of the gaze; ValueError for a mean without three components.
    std::pair<double, double> _get_coor(const GazeMean& eye_gaze, const GazeMean& nose3d) const;
    // (gaze mean, nose mean) of the positions that carry a face box; a position adds to the nose mean
    // only when it has a nose point.
    static std::pair<GazeMean, GazeMean> _denoise(const std::vector<PositionPtr>& position_list);

private:
    Config* _config;

private:
    Trigger<double, double> _move{_triggers, "move"};
};

}  // namespace vexmoro
