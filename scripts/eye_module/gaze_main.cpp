/*
 * Drives four networks over one frame and cuts out the eye pictures that the last of them takes.
 * The face stage must come first: it stores its boxes in rois, and the head and landmark stages
 * throw until it has done so. landmarkPostProcessing then turns one face's landmarks into two
 * crops of the frame, which go with the head angles into the gaze stage. Each stage clears its
 * wrapper, starts it and reads the answer within one call, so no answer is left to collect later.
 */
#include "eye_module/gaze_main.hpp"

#include <cmath>
#include <iostream>

#include "common/errors.hpp"
#include "common/paths.hpp"

namespace vexmoro::gaze {

// ---------------------------------------------------------------- GazeArgs

std::string GazeArgs::network_path(const std::string& network) {
    return join_path(data_path(), "ml_models/eye/intel/" + network + "/FP32/" + network + ".xml");
}

GazeArgs::GazeArgs()
    : mode_face_detection(network_path("face-detection-retail-0004")),
      model_head_position(network_path("head-pose-estimation-adas-0001")),
      model_landmark_regressor(network_path("facial-landmarks-35-adas-0002")),
      model_gaze(network_path("gaze-estimation-adas-0002")) {}

// ---------------------------------------------------------------- ProcessOnFrame

ProcessOnFrame::ProcessOnFrame(const GazeArgs& args, std::shared_ptr<inference::Engine> engine)
    : face_detector(load_iecore(args.d_fd, args.mode_face_detection, engine), args.t_fd, args.exp_r_fd),
      head_estimator(load_iecore(args.d_hp, args.model_head_position, engine)),
      landmarks_detector(load_iecore(args.d_lm, args.model_landmark_regressor, engine)),
      gaze_estimator(load_iecore(args.d_gm, args.model_gaze, engine)) {
    // The initialiser list has read all four networks by now, so an exception from reading any of
    // them leaves before the first deploy.
    face_detector.deploy();
    head_estimator.deploy();
    landmarks_detector.deploy();
    gaze_estimator.deploy();
}

PlanarFrame ProcessOnFrame::frame_pre_process(const cv::Mat& frame) {
    // A default-constructed cv::Mat has dims 0 and is refused here too, although the message
    // speaks only of channels.
    if (frame.dims != 2 || frame.channels() != 3)
        throw ValueError("a frame must be rows x columns x 3, this one has " + std::to_string(frame.channels()) +
                         " channels");
    return PlanarFrame{{frame}, true};
}

std::vector<FaceResult> ProcessOnFrame::face_detector_process(const cv::Mat& frame) {
    const PlanarFrame prepared = frame_pre_process(frame);
    face_detector.clear();
    face_detector.start_async(prepared);
    std::vector<FaceResult> boxes = face_detector.get_roi_proposals(prepared);
    if (QUEUE_SIZE < boxes.size()) {
        std::cerr << "Too many faces for processing. Will be processed only " << QUEUE_SIZE << " of " << boxes.size()
                  << "." << std::endl;
        // The front of the list is kept: with a limit of 1 and three boxes, the second and third
        // go.
        boxes.erase(boxes.begin() + long(QUEUE_SIZE), boxes.end());
    }
    // An empty list is stored as well. After a frame without faces the later stages therefore run
    // with no boxes instead of throwing.
    rois = boxes;
    return boxes;
}

const std::vector<FaceResult>& ProcessOnFrame::remembered_rois() const {
    if (!rois) throw RuntimeError("no face boxes: the face stage has not run yet");
    return *rois;
}

std::optional<HeadResult> ProcessOnFrame::head_position_estimator_process(const cv::Mat& frame) {
    const PlanarFrame prepared = frame_pre_process(frame);
    head_estimator.clear();
    // The boxes are in pixels of the frame given to the last face stage, so this must be the same
    // frame or one with the same picture geometry.
    head_estimator.start_async(prepared, remembered_rois());
    return head_estimator.get_head_position();
}

std::vector<LandMarkResult> ProcessOnFrame::face_landmark_detector_process(const cv::Mat& frame) {
    const PlanarFrame prepared = frame_pre_process(frame);
    landmarks_detector.clear();
    landmarks_detector.start_async(prepared, remembered_rois());
    return landmarks_detector.get_landmarks();
}

OutputMaps ProcessOnFrame::gaze_estimation_process(const std::vector<float>& headPositon, const cv::Mat& right_eye,
                                                   const cv::Mat& left_eye) {
    gaze_estimator.clear();
    gaze_estimator.start_async(headPositon, right_eye, left_eye);
    return gaze_estimator.get_gaze_vector();
}

// ---------------------------------------------------------------- MouseController

MouseController::MouseController(const GazeArgs&) {}

EyeBox MouseController::createEyeBoundingBox(const cv::Point2f& point1, const cv::Point2f& point2, double scale) {
    const cv::Point2f d = point1 - point2;
    const float distance = std::sqrt(d.x * d.x + d.y * d.y);
    // Points (100, 50) and (130, 50) with scale 1.8 lie 30 apart and give side 54, midpoint (115,
    // 50) and the box {88, 23, 54, 54}.
    const int side = static_cast<int>(scale * distance);
    const float mx = (point1.x + point2.x) / 2, my = (point1.y + point2.y) / 2;
    const float sx = mx - float(side) / 2, sy = my - float(side) / 2;
    // The casts cut towards zero, so a corner at -0.5 becomes 0 and still counts as inside the
    // frame.
    return {static_cast<int>(sx), static_cast<int>(sy), side, side};
}

namespace {

// The crop of an eye box, cut at the frame's right and bottom edges; none when it cannot have pixels.
std::optional<cv::Mat> eye_crop(const cv::Mat& frame, const EyeBox& box) {
    const auto [x, y, w, h] = box;
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x >= frame.cols || y >= frame.rows) return std::nullopt;
    // The checks above leave at least one column and one row. A box at x 600 with width 54 in a
    // frame of 640 columns gives a crop 40 wide, so a cut crop need not be square.
    return frame(cv::Rect(x, y, std::min(w, frame.cols - x), std::min(h, frame.rows - y)));
}

}  // namespace

std::optional<std::pair<cv::Mat, cv::Mat>> MouseController::landmarkPostProcessing(
    const cv::Mat&, const LandMarkResult& landmarks, const std::vector<FaceResult>& roi,
    const cv::Mat& org_frame) const {
    if (roi.empty()) throw IndexError("no face box to place the landmarks in");
    const FaceResult& face = roi[0];
    // Landmarks are fractions of the face box: x 0.5 in a box 200 wide that starts at 100 lands at
    // 200 in the frame.
    auto in_frame = [&](size_t i) {
        const cv::Point2f& p = landmarks[i];
        return cv::Point2f(p.x * face.size[0] + face.position[0], p.y * face.size[1] + face.position[1]);
    };
    const EyeBox a = createEyeBoundingBox(in_frame(0), in_frame(1), 1.8);
    const EyeBox b = createEyeBoundingBox(in_frame(2), in_frame(3), 1.8);
    auto crop_a = eye_crop(org_frame, a), crop_b = eye_crop(org_frame, b);
    // Both eyes or none: one unusable box discards the other crop as well.
    if (!crop_a || !crop_b) return std::nullopt;
    return std::make_pair(*crop_b, *crop_a);
}

}  // namespace vexmoro::gaze
