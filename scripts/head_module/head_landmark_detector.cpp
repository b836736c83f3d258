#include "head_module/head_landmark_detector.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include "common/paths.hpp"
#include "tools/config.hpp"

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
    predictor = std::make_unique<ShapePredictor68>(HEAD_MODEL_PATH());
    auto& config = Config::getinstance();
    _cam_w = config.get_data("general/camera/camera_w").as_int();
    _cam_h = config.get_data("general/camera/camera_h").as_int();
    // The equaliser's settings never change, so one serves every frame.
    _clahe = cv::createCLAHE(2.0, cv::Size(8, 8));
}

cv::Mat HeadLandmarkDetector::_process_frame(const cv::Mat& frame_image) {
    const double scale = static_cast<double>(_cam_w) / frame_image.cols;
    const int height = static_cast<int>(frame_image.rows * scale);
    cv::Mat resized;
    cv::resize(frame_image, resized, cv::Size(static_cast<int>(_cam_w), height), 0, 0, cv::INTER_AREA);
    cv::Mat grey;
    cv::cvtColor(resized, grey, cv::COLOR_BGR2GRAY);
    cv::Mat equalised;
    _clahe->apply(grey, equalised);
    return equalised;
}

void HeadLandmarkDetector::get_raw_data(RawData& raw_data, const cv::Mat& image) {
    const cv::Mat prepared = _process_frame(image);
    const std::optional<FaceRect> face = _faces.find(*detector, prepared);
    if (!face) return;
    const auto landmarks = predictor->predict(prepared, *face);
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
    const double x = static_cast<double>(nose[0]) / static_cast<double>(_cam_w);
    const double y = static_cast<double>(nose[1]) / static_cast<double>(_cam_h);
    raw_data.add_landmark("head", "nose_point", Landmark{x, y});
}

}  // namespace vexmoro
