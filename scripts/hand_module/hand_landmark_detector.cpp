/*
 * Turns a camera frame into named hand landmarks in the frame's record. get_raw_data() converts
 * the colours and runs the solution, then _write_hands() gives every hand a distinct body-part
 * label through hand_labels() and writes its points. The base joints go in first, because the palm
 * centre is computed by reading them back from the record, and the palm normal in turn reads the
 * palm centre.
 */
#include "hand_module/hand_landmark_detector.hpp"

#include <algorithm>
#include <numeric>

#include <opencv2/imgproc.hpp>

#include "hand_module/hand_points.hpp"
#include "tools/config.hpp"

namespace vexmoro {

namespace {

HandsOptions configured_options() {
    auto& config = Config::getinstance();
    HandsOptions options;
    options.min_detection_confidence = config.get_data("modules/hand/min_detection_confidence").as_float();
    options.min_tracking_confidence = config.get_data("modules/hand/min_tracking_confidence").as_float();
    options.max_num_hands = static_cast<int>(config.get_data("modules/hand/max_num_hands").as_int());
    options.palm_search_interval =
        static_cast<int>(config.get_data("modules/hand/palm_search_interval").as_int());
    options.static_image_mode = false;  // a video stream: hands found in one frame are tracked into the next
    options.model_complexity = 1;
    return options;
}

// The result is perpendicular to both inputs, and swapping them flips its sign; _add_palm_normal()
// relies on that.
Landmark cross(const Landmark& a, const Landmark& b) {
    return Landmark{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Landmark minus(const Landmark& a, const Landmark& b) { return Landmark{a.x - b.x, a.y - b.y, a.z - b.z}; }

}  // namespace

// Built once and shared by all calls. Of the solution's indices 0 to 20, it leaves out 1, 6, 10,
// 14 and 18, so code that asks for a joint by name cannot reach those.
const std::vector<std::pair<int, std::string>>& HandLandmarkDetector::landmark_names() {
    static const std::vector<std::pair<int, std::string>> names = {
        {4, "thumb_tip"},     {8, "index_tip"},     {12, "middle_tip"},    {16, "ring_tip"},
        {20, "pinky_tip"},    {2, "thumb_base"},    {5, "index_base"},     {9, "middle_base"},
        {13, "ring_base"},    {17, "pinky_base"},   {0, "wrist"},          {3, "thumb_upperj"},
        {7, "index_upperj"},  {11, "middle_upperj"}, {15, "ring_upperj"}, {19, "pinky_upperj"},
    };
    return names;
}

HandLandmarkDetector::HandLandmarkDetector() : hands(std::make_unique<HandsSolution>(configured_options())) {}

HandLandmarkDetector::HandLandmarkDetector(std::unique_ptr<HandsSolution> solution) : hands(std::move(solution)) {}

void HandLandmarkDetector::get_raw_data(RawData& raw_data, const cv::Mat& image) {
    cv::Mat rgb;
    cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB);
    _write_hands(raw_data, hands->process(rgb));
}

// Hands choose in order of falling score, while the labels are returned by the hand's original
// index. For Left 0.9, Left 0.8 and Right 0.7, the first keeps Left, the second takes Right and
// the third gets "", although its own label was Right.
std::vector<std::string> hand_labels(const HandsResult& result) {
    // Bounds the work to hands that have both a label and landmarks, so the indexing below stays
    // in range.
    const std::size_t n = std::min(result.multi_handedness.size(), result.multi_hand_landmarks.size());
    std::vector<std::size_t> by_confidence(n);
    std::iota(by_confidence.begin(), by_confidence.end(), 0);
    // Stable, so hands of equal score choose in their original order.
    std::stable_sort(by_confidence.begin(), by_confidence.end(), [&](std::size_t a, std::size_t b) {
        return result.multi_handedness[a].score > result.multi_handedness[b].score;
    });
    std::vector<std::string> labels(n);
    std::vector<std::string> taken;
    auto free = [&](const std::string& label) { return std::find(taken.begin(), taken.end(), label) == taken.end(); };
    for (std::size_t i : by_confidence) {
        const std::string& own = result.multi_handedness[i].label;
        // A label that is neither Left nor Right has no counterpart; a second hand carrying it
        // stays unnamed.
        const std::string other = own == "Left" ? "Right" : own == "Right" ? "Left" : "";
        if (free(own)) labels[i] = own;
        else if (!other.empty() && free(other)) labels[i] = other;
        if (!labels[i].empty()) taken.push_back(labels[i]);
    }
    return labels;
}

void HandLandmarkDetector::_write_hands(RawData& raw_data, const HandsResult& result) const {
    const std::vector<std::string> labels = hand_labels(result);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (labels[i].empty()) continue;
        _add_base_landmarks(raw_data, labels[i], result.multi_hand_landmarks[i]);
        _add_derived_landmarks(raw_data, labels[i]);
    }
}

void HandLandmarkDetector::_add_base_landmarks(RawData& raw_data, const std::string& bodypart_name,
                                               const std::vector<landmarks::NormalizedLandmark>& landmarks) const {
    for (const auto& [index, name] : landmark_names()) {
        // The checked access throws if a hand has fewer landmarks than the table expects.
        const landmarks::NormalizedLandmark& l = landmarks.at(static_cast<std::size_t>(index));
        hand::add_point(raw_data, bodypart_name, name, Landmark{l.x, l.y, l.z});
    }
}

void HandLandmarkDetector::_add_derived_landmarks(RawData& raw_data, const std::string& bodypart_name) const {
    _add_palm_center(raw_data, bodypart_name);
    _add_palm_normal(raw_data, bodypart_name);
}

// The midpoint of wrist and middle knuckle: y values of 0.8 and 0.4 give 0.6. If either is absent,
// nothing is written and the normal is skipped as well.
void HandLandmarkDetector::_add_palm_center(RawData& raw_data, const std::string& bodypart_name) const {
    auto base = hand::find_point(raw_data, bodypart_name, "middle_base");
    auto wrist = hand::find_point(raw_data, bodypart_name, "wrist");
    if (!base || !wrist) return;
    hand::add_point(raw_data, bodypart_name, "palm_center",
                    Landmark{(base->x + wrist->x) / 2, (base->y + wrist->y) / 2, (base->z + wrist->z) / 2});
}

void HandLandmarkDetector::_add_palm_normal(RawData& raw_data, const std::string& bodypart_name) const {
    // The cross product's order follows the hand, so the normal of a palm that faces the camera
    // points towards it (negative depth) for both hands.
    auto centre = hand::find_point(raw_data, bodypart_name, "palm_center");
    auto index = hand::find_point(raw_data, bodypart_name, "index_base");
    auto pinky = hand::find_point(raw_data, bodypart_name, "pinky_base");
    if (!centre || !index || !pinky) return;
    // For a Left hand with index offset (0.1, -0.1, 0) and pinky offset (-0.1, -0.1, 0) from the
    // centre, the cross product has z = -0.01 - 0.01 = -0.02, so it points to negative depth.
    Landmark n;
    if (bodypart_name == "Left") n = cross(minus(*index, *centre), minus(*pinky, *centre));
    else if (bodypart_name == "Right") n = cross(minus(*pinky, *centre), minus(*index, *centre));
    else return;
    // Stored as a point, the centre plus the vector, so a reader must subtract palm_center to get
    // the direction back. The vector is not scaled to unit length.
    hand::add_point(raw_data, bodypart_name, "palm_normal", Landmark{centre->x + n.x, centre->y + n.y, centre->z + n.z});
}

}  // namespace vexmoro
