#pragma once
// The hand module's detector: runs the hand landmark solution on each frame (as a video stream)
// and writes, for every hand found, 16 named joints and the derived palm_center and palm_normal
// under the body part "Left" or "Right" (the user's own hands: frames arrive mirrored).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "core/module.hpp"
#include "core/raw_data.hpp"
#include "hand_module/hands_solution.hpp"

namespace vexmoro {

class HandLandmarkDetector : public LandmarkDetector {
public:
    // Reads "modules/hand/min_detection_confidence", "modules/hand/min_tracking_confidence",
    // "modules/hand/max_num_hands" and "modules/hand/palm_search_interval" (KeyError when missing)
    // and loads the models (video mode, complexity 1); a missing model file fails with an error
    // naming it.
    HandLandmarkDetector();
    // With a solution of the caller's (tests, the recorder).
    explicit HandLandmarkDetector(std::unique_ptr<HandsSolution> hands);

    // image: 8-bit, 3 channels, blue-green-red; not changed.
    void get_raw_data(RawData& raw_data, const cv::Mat& image) override;

    // Writes the hands of one result: each hand under its label, a label at most once.
    void _write_hands(RawData& raw_data, const HandsResult& result) const;
    void _add_base_landmarks(RawData& raw_data, const std::string& bodypart_name,
                             const std::vector<landmarks::NormalizedLandmark>& landmarks) const;
    void _add_derived_landmarks(RawData& raw_data, const std::string& bodypart_name) const;

    // Solution landmark index -> landmark name, in the order they are written.
    static const std::vector<std::pair<int, std::string>>& landmark_names();

    std::unique_ptr<HandsSolution> hands;

private:
    void _add_palm_center(RawData& raw_data, const std::string& bodypart_name) const;
    void _add_palm_normal(RawData& raw_data, const std::string& bodypart_name) const;
};

// The body-part name of each hand of a result, by index; "" for a hand that gets none. A hand
// keeps its own label unless a more confident hand has it; then it takes the other label, so two
// hands never overwrite one another (a third hand of the same frame is left out).
std::vector<std::string> hand_labels(const HandsResult& result);

}  // namespace vexmoro
