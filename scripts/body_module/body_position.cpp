/*
 * Turns one frame's landmarks into named on/off primitives, all within the constructor: extremity
 * triggers by comparing pixel positions, exercises by classifying the pose, smoothing the votes
 * and applying hysteresis. The names come from settings loaded once per process. Classifier,
 * smoother and hysteresis sit in static slots, so the result for a frame depends on the frames
 * before it, and positions should be built in frame order, once per frame.
 */
#include "body_module/body_position.hpp"

#include <cmath>
#include <mutex>

#include "common/errors.hpp"
#include "tools/config.hpp"

namespace vexmoro {

namespace {

// The five extremity landmarks alone stay below this count, which is how a frame with hidden
// ankles is told from a full pose.
constexpr std::size_t kPoseLandmarks = 33;

struct ClassSettings {
    std::mutex mutex;
    bool loaded = false;
    NameSet extremity_primitives;
    NameSet default_used_primitives;
};

ClassSettings& settings() {
    static ClassSettings s;
    return s;
}

// Pixel positions are whole numbers truncated toward zero, as the calibration stores them.
double truncated(double v) { return std::trunc(v); }

}  // namespace

void BodyPosition::load_class_settings(bool again) {
    ClassSettings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Later calls cost only the lock; `again` forces a fresh read of the configuration.
    if (s.loaded && !again) return;
    Config& config = Config::getinstance();
    NameSet triggers;
    const Setting trigger_map = config.get_data("body_gestures/extremity_triggers");
    for (const auto& entry : trigger_map.as_map()) triggers.insert(entry.first);
    // Copied before `triggers` is moved away below. Triggers {a} and exercises {b} give the
    // defaults {a, b, idle}.
    NameSet defaults = triggers;
    const Setting mode = config.get_data("modules/body/mode");
    const Setting exercises = config.get_data("body_gestures/exercises/" + mode.as_text());
    for (const auto& entry : exercises.as_map()) defaults.insert(entry.first);
    defaults.insert("idle");
    // Stored only after every read has succeeded, so a configuration error that throws leaves the
    // earlier sets in place.
    s.extremity_primitives = std::move(triggers);
    s.default_used_primitives = std::move(defaults);
    s.loaded = true;
}

const NameSet& BodyPosition::extremity_primitives() {
    load_class_settings();
    return settings().extremity_primitives;
}

// Handed out by reference so that the module's set-up can assign it; empty until then. The two
// slots below work the same way.
std::shared_ptr<PoseClassification>& BodyPosition::pose_classification() {
    static std::shared_ptr<PoseClassification> slot;
    return slot;
}

std::shared_ptr<EMASmoothing>& BodyPosition::filtered_pose_classification() {
    static std::shared_ptr<EMASmoothing> slot;
    return slot;
}

std::shared_ptr<ClassificationHysteresis>& BodyPosition::classification_hysteresis() {
    static std::shared_ptr<ClassificationHysteresis> slot;
    return slot;
}

Value BodyPosition::_get_attr_of_activated_extremity(const std::string& attr, const std::string& extremity) {
    return Config::getinstance().get_data("body_gestures/extremity_triggers/" + extremity + "/" + attr);
}

BodyPosition::BodyPosition(LandmarkMapPtr raw_body_data, std::optional<NameSet> used_primitives,
                           std::string exercise_set)
    : _data(std::move(raw_body_data)), _exercise_set(std::move(exercise_set)) {
    load_class_settings();
    // A caller's set replaces the defaults instead of adding to them, so an empty set, unlike none
    // at all, leaves no trigger to compute.
    _used_primitives = used_primitives ? std::move(*used_primitives) : settings().default_used_primitives;
    if (!_data || _data->size() == 0) return;
    _calculate_primitives();
}

// No value means the primitive was not computed for this frame, which differs from false, computed
// and not active.
PrimitiveState BodyPosition::get_primitive(const std::string& name) const {
    auto found = _primitives.find(name);
    if (found == _primitives.end()) return std::nullopt;
    return found->second;
}

NameSet BodyPosition::get_primitives_names() const { return _used_primitives; }

void BodyPosition::_calculate_primitives() {
    Config& config = Config::getinstance();
    // Read for each position built from a non-empty map, so changed thresholds and radius apply
    // from the next frame without a reload.
    const double threshold = config.get_data("modules/body/min_confidence_threshold").as_float();
    const double exit_threshold = config.get_data("modules/body/exit_confidence_threshold").as_float();
    const double radius = config.get_data("modules/body/extremity_circle_radius").as_float();
    _calculate_extremity_primitives(radius);
    // Second, so a name both steps produce keeps the exercise step's value.
    _calculate_exercise_primitives(threshold, exit_threshold);
}

void BodyPosition::_calculate_extremity_primitives(double circle_radius) {
    // The configuration's own map, read now: the calibration and any reload are seen at once.
    const Setting triggers = Config::getinstance().get_data("body_gestures/extremity_triggers");
    // The names come from the loaded settings but their entries from the live configuration. A
    // used trigger removed since loading throws KeyError; one added since is ignored until the
    // settings are loaded again.
    for (const auto& name : extremity_primitives()) {
        if (!_used_primitives.count(name)) continue;
        const Value* entry = triggers.as_map().find(name);
        if (!entry) throw KeyError(Value(name).repr());
        const Value* landmark = entry->as_map().find("landmark");
        if (!landmark) throw KeyError(Value("landmark").repr());
        const Value* centre = entry->as_map().find("coordinates");
        if (!centre) throw KeyError(Value("coordinates").repr());
        if (!centre->is_sequence() || centre->size() != 2)
            throw ValueError("the coordinates of the extremity trigger '" + name + "' must be two numbers");
        // The trigger names its landmark as the detector wrote it; a name absent from this frame's
        // map throws.
        const Landmark* point = _data->find(landmark->as_text());
        if (!point) throw KeyError(Value(landmark->as_text()).repr());
        const double px = truncated(point->x), py = truncated(point->y);
        const double cx = truncated((*centre)[0].as_float()), cy = truncated((*centre)[1].as_float());
        // The area is a square with its edges included: centre 100 and radius 50 admit 50 to 150
        // on each axis. As the point is truncated first, 150.9 counts as 150 and is inside.
        const bool inside = cx - circle_radius <= px && px <= cx + circle_radius && cy - circle_radius <= py &&
                            py <= cy + circle_radius;
        _primitives[name] = inside;
    }
}

PoseLandmarks BodyPosition::_convert_data_to_numpy_arr(const LandmarkMap& raw_body_data) {
    PoseLandmarks rows;
    // One row per map entry in the map's own order, extremities included, so the order in which
    // landmarks were added can matter to the classifier.
    rows.reserve(raw_body_data.size());
    for (const auto& [name, point] : raw_body_data)
        rows.push_back({static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z)});
    return rows;
}

void BodyPosition::_calculate_exercise_primitives(double min_confidence_threshold, double exit_confidence_threshold) {
    // Leaves before the smoother is touched: such a frame adds nothing to its window, and the
    // exercise primitives have no value instead of turning false.
    if (_data->size() < kPoseLandmarks) return;
    auto& classifier = pose_classification();
    auto& smoother = filtered_pose_classification();
    auto& hysteresis = classification_hysteresis();
    if (!classifier || !smoother || !hysteresis)
        throw RuntimeError("the body module is not set up: no pose classifier is installed");
    _landmark_array = _convert_data_to_numpy_arr(*_data);
    const PoseVotes votes = (*classifier)(_landmark_array, _exercise_set, &_used_primitives);
    // Must come before the full() query below, so that this frame's votes are already in when the
    // smoother is asked whether its window is full.
    const PoseScores scores = (*smoother)(votes);
    // Until the smoother's window is full, a frame or two of tracker jitter would be a state (a
    // person standing still took a step): no state begins before then.
    for (const auto& [name, in] :
         (*hysteresis)(scores, min_confidence_threshold, exit_confidence_threshold, smoother->full()))
        _primitives[name] = in;
}

}  // namespace vexmoro
