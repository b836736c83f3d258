/*
 * Takes a camera frame to 68 face points in the scaled grey image and one nose point as a fraction
 * of the camera size. Each frame is first scaled and turned grey; the schedule then offers a box
 * that follows the last points, and the finder confirms it or a search replaces it. The predictor
 * places the points in that box. Every frame must end by telling the schedule either the placed
 * points or that the face was lost, since the next box depends on it.
 */
#include "head_module/head_landmark_detector.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include "common/paths.hpp"
#include "tools/camera.hpp"

namespace vexmoro {

std::string HeadLandmarkDetector::HEAD_MODEL_PATH() {
    // In the data folder's models, composed from the current data folder, which tests move and
    // the command line may choose.
    std::string path = data_path();
    for (const char* part : {"ml_models", "head", "shape_predictor_68_face_landmarks.dat"}) path = join_path(path, part);
    return std::filesystem::path(path).lexically_normal().string();
}

HeadLandmarkDetector::HeadLandmarkDetector() {
    detector = std::make_unique<FaceFinder>();
    // The finder must exist before this line, as the schedule takes its smallest box width from
    // it.
    _faces = FaceSchedule(FaceSchedule::kFullDetectionInterval, detector->smallest_box());
    predictor = std::make_unique<ShapePredictor68>(HEAD_MODEL_PATH());
    const cv::Size size = configured_camera_size();
    _cam_w = size.width;
    _cam_h = size.height;
}

cv::Mat HeadLandmarkDetector::_process_frame(const cv::Mat& frame_image) {
    cv::Mat equalised;
    _equaliser.apply(_grey_frame(frame_image), equalised);
    return equalised;
}

cv::Mat HeadLandmarkDetector::_grey_frame(const cv::Mat& frame_image) const {
    const double scale = static_cast<double>(_cam_w) / frame_image.cols;
    // The height follows the width's scale and is cut to a whole number: a 1280 x 720 frame at a
    // configured width of 640 becomes 640 x 360.
    const int height = static_cast<int>(frame_image.rows * scale);
    cv::Mat grey;
    if (frame_image.cols == _cam_w && frame_image.rows == height) {
        // Area resampling to the same size only copies.
        cv::cvtColor(frame_image, grey, cv::COLOR_BGR2GRAY);
        return grey;
    }
    cv::Mat resized;
    cv::resize(frame_image, resized, cv::Size(static_cast<int>(_cam_w), height), 0, 0, cv::INTER_AREA);
    cv::cvtColor(resized, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

void HeadLandmarkDetector::get_raw_data(RawData& raw_data, const cv::Mat& image) {
    const cv::Mat grey = _grey_frame(image);
    std::optional<FaceRect> face = _faces.follow();
    const bool followed = face && detector->sees_face_at(grey, *face);
    FacePoints landmarks{};
    // When the equaliser cannot be reset to this image, the followed box is still used, but the
    // whole image is equalised below.
    if (followed && _equaliser.reset(grey)) {
        // Only the pixels the points read are equalised, to the values the whole image's
        // equalisation gives them.
        landmarks = predictor->predict(_equaliser, *face);
    } else {
        cv::Mat prepared;
        _equaliser.apply(grey, prepared);
        if (!followed) face = _faces.find(*detector, prepared);
        if (!face) {
            // Without a face, raw_data gets no head points at all.
            _faces.lost();
            return;
        }
        landmarks = predictor->predict(prepared, *face);
    }
    _faces.placed(landmarks);
    for (int i = 0; i < 68; ++i) {
        const auto& point = landmarks[static_cast<std::size_t>(i)];
        raw_data.add_landmark("head", std::to_string(i),
                              Landmark{static_cast<double>(point[0]), static_cast<double>(point[1])});
    }
    _add_normalized_nose_point(raw_data, landmarks);
}

void HeadLandmarkDetector::_add_normalized_nose_point(RawData& raw_data,
                                                      const std::array<std::array<long, 2>, 68>& landmarks_array) const {
    const auto& nose = landmarks_array[33];
    // At a configured width of 640, a nose at x 320 gives 0.5.
    const double x = static_cast<double>(nose[0]) / static_cast<double>(_cam_w);
    const double y = static_cast<double>(nose[1]) / static_cast<double>(_cam_h);
    raw_data.add_landmark("head", "nose_point", Landmark{x, y});
}

}  // namespace vexmoro
