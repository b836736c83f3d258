#pragma once
// The head module's detector: finds the first face of a frame and writes its 68 points and the
// normalised nose point under the body part "head". From frame to frame it follows the face from
// its points (FaceSchedule); it checks in every frame that a face is still there.
#include <array>
#include <memory>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/module.hpp"
#include "core/raw_data.hpp"
#include "head_module/contrast_equaliser.hpp"
#include "head_module/face_finder.hpp"
#include "head_module/face_schedule.hpp"

namespace vexmoro {

class HeadLandmarkDetector : public LandmarkDetector {
public:
    // The face model file: <application root>/scripts/head_module/../../data/ml_models/head/
    // shape_predictor_68_face_landmarks.dat.
    static std::string HEAD_MODEL_PATH();

    // Loads the detector and the face model (dlib's error when the file cannot be read) and
    // reads the configured camera size.
    HeadLandmarkDetector();

    void get_raw_data(RawData& raw_data, const cv::Mat& image) override;

    // The frame resized to the configured width (aspect kept), in grey, contrast-equalised.
    cv::Mat _process_frame(const cv::Mat& frame_image);
    void _add_normalized_nose_point(RawData& raw_data, const std::array<std::array<long, 2>, 68>& landmarks_array) const;

    // When the detector ran (tests and benchmarks).
    const FaceSchedule& schedule() const { return _faces; }

    std::unique_ptr<FaceFinder> detector;
    std::unique_ptr<ShapePredictor68> predictor;
    int64_t _cam_w = 0;
    int64_t _cam_h = 0;

private:
    // The frame resized to the configured width and in grey, not yet equalised.
    cv::Mat _grey_frame(const cv::Mat& frame_image) const;

    // The contrast equalisation (its settings never change, so one serves every frame).
    ContrastEqualiser _equaliser{2.0, cv::Size(8, 8)};
    // Follows the face from frame to frame; the detector runs now and then, and when it is lost.
    FaceSchedule _faces;
};

}  // namespace vexmoro
