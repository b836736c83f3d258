#pragma once
// The head module's detector: finds the first face of a frame and writes its 68 points and the
// normalised nose point under the body part "head".
#include <array>
#include <memory>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/module.hpp"
#include "core/raw_data.hpp"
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

    std::unique_ptr<FaceFinder> detector;
    std::unique_ptr<ShapePredictor68> predictor;
    int64_t _cam_w = 0;
    int64_t _cam_h = 0;

private:
    cv::Ptr<cv::CLAHE> _clahe;
    // Full detection now and then, otherwise a search near the last face.
    FaceSchedule _faces;
};

}  // namespace vexmoro
