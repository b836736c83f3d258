#pragma once
// The state of the body in one frame: one primitive per extremity trigger (the trigger's landmark
// inside the square around its configured point) and one per exercise pose class (whether the body
// is in that class: the smoothed vote of the nearest-neighbour classifier, taken with hysteresis
// between the configured entry and exit thresholds).
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "body_module/classification/classification_hysteresis.hpp"
#include "body_module/classification/classification_smoothing.hpp"
#include "body_module/classification/pose_classification.hpp"
#include "core/position.hpp"
#include "core/run_context.hpp"

namespace vexmoro {

class BodyPosition : public Position {
public:
    // `raw_body_data`: the landmark map of the body part "body", nullptr when the frame has none.
    // `used_primitives`: the primitive names the module's gestures use; without it, the class's
    // default set (the triggers, the exercises of the mode at load time, and "idle").
    // `exercise_set`: the samples the pose is classified against ("equipment" or the others).
    BodyPosition(LandmarkMapPtr raw_body_data, std::optional<NameSet> used_primitives = std::nullopt,
                 std::string exercise_set = RunContext::kDefaultExerciseSet);

    // The computed state; none when not computed (unused name, no body data, no full pose).
    PrimitiveState get_primitive(const std::string& name) const override;
    // The used set, with the "idle" the classifier adds when it ran.
    NameSet get_primitives_names() const override;
    // A body position answers no landmark query (the base's not-implemented failure).

    // Class-level state, read when the body package loads: the trigger names and the default used
    // set. `again` reads them anew (a new data folder).
    static void load_class_settings(bool again = false);
    static const NameSet& extremity_primitives();
    // The one classifier, smoother and hysteresis of the process, installed by the body module's set-up.
    static std::shared_ptr<PoseClassification>& pose_classification();
    static std::shared_ptr<EMASmoothing>& filtered_pose_classification();
    static std::shared_ptr<ClassificationHysteresis>& classification_hysteresis();

    // "body_gestures/extremity_triggers/<extremity>/<attr>", read now.
    static Value _get_attr_of_activated_extremity(const std::string& attr, const std::string& extremity);
    // The landmark map's values in order, one row each.
    static PoseLandmarks _convert_data_to_numpy_arr(const LandmarkMap& raw_body_data);

    PoseLandmarks _landmark_array;

private:
    void _calculate_primitives();
    void _calculate_extremity_primitives(double circle_radius);
    void _calculate_exercise_primitives(double min_confidence_threshold, double exit_confidence_threshold);

    LandmarkMapPtr _data;
    NameSet _used_primitives;
    std::string _exercise_set;
    std::map<std::string, bool> _primitives;
};

}  // namespace vexmoro
