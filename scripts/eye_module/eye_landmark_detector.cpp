/*
 * Turns one camera frame into the eye landmarks. Each frame is flipped, its face is followed or
 * detected, and head angles, facial points and gaze are worked out from it in that order, since
 * the gaze step needs the results of the two before it. The face reaches the middle stages through
 * my_process, which they share, so _check_face has to come first. Landmarks are written only once
 * the gaze is known, so a frame that stops earlier leaves raw_data untouched.
 */
#include "eye_module/eye_landmark_detector.hpp"

#include <filesystem>

#include "common/errors.hpp"

namespace vexmoro {

namespace {

constexpr const char* kBodyPart = "eye";

cv::Rect2f box_of(const gaze::FaceResult& face) {
    return {face.position[0], face.position[1], face.size[0], face.size[1]};
}

// Only the extension changes, so the weights are looked for beside the description: "a/net.xml"
// gives "a/net.bin".
std::string weights_of(const std::string& xml) {
    return std::filesystem::path(xml).replace_extension(".bin").string();
}

}  // namespace

std::vector<std::string> missing_eye_network_files() {
    const gaze::GazeArgs args;
    const pose_args pose;
    const std::pair<std::string, const char*> networks[] = {
        {args.mode_face_detection, "face detection, Open Model Zoo face-detection-retail-0004, FP32"},
        {args.model_head_position, "head pose, Open Model Zoo head-pose-estimation-adas-0001, FP32"},
        {args.model_landmark_regressor, "facial landmarks, Open Model Zoo facial-landmarks-35-adas-0002, FP32"},
        {args.model_gaze, "gaze, Open Model Zoo gaze-estimation-adas-0002, FP32"},
        {pose.model, "3D human pose, Open Model Zoo human-pose-estimation-3d-0001"},
    };
    std::vector<std::string> missing;
    for (const auto& [xml, what] : networks) {
        // Each half of a network is tested separately, so a network with neither file gives two
        // entries.
        for (const std::string& file : {xml, weights_of(xml)}) {
            if (!std::filesystem::is_regular_file(file)) missing.push_back(file + " (" + what + ")");
        }
    }
    return missing;
}

EyeLandmarkDetector::EyeLandmarkDetector() {
    // Checked before any network is loaded, so that one error can list all the missing files
    // instead of stopping at the first.
    const std::vector<std::string> missing = missing_eye_network_files();
    if (!missing.empty()) {
        std::string message = "The eye module needs these network files, which are missing:";
        for (const auto& m : missing) message += "\n  " + m;
        message += "\nThe eye networks listed above are missing: get them as the README's \"Eye networks\" says and "
                   "put them there; until then the eye modes run without the eye module";
        throw FileNotFoundError(message);
    }
    my_process = std::make_unique<gaze::ProcessOnFrame>(my_arg);
    my_mouse_controller = std::make_unique<gaze::MouseController>(my_arg);
    // Made before the schedule whose callback uses it. The header declares the two in the same
    // order, so the schedule is destroyed first.
    my_pose3d_obj = onlyNose();
    // The estimator is used on the schedule's thread only, one run at a time; its focal length is
    // fixed by its first run.
    my_nose_schedule = std::make_unique<NoseSchedule>([this](const cv::Mat& frame) {
        NoseEstimate estimate;
        estimate.nose = _process_pose3d(frame);
        // Read after the run above, because the first run is what sets it.
        estimate.fx = my_pose3d_obj->fx;
        return estimate;
    });
}

void EyeLandmarkDetector::get_raw_data(RawData& raw_data, const cv::Mat& image) {
    // The frame arrives mirrored; every result refers to the scene as the camera sees it.
    cv::Mat frame;
    // Flip code 1 swaps left and right: in a frame 640 wide, column 0 becomes column 639.
    // Published pixel coordinates therefore belong to the flipped frame, not to `image`.
    cv::flip(image, frame, 1);

    const std::vector<gaze::FaceResult> faces = _check_face(frame);
    if (faces.empty()) {
        my_nose_schedule->face_lost();
        return;
    }
    // A face at the frame's edge can leave a stage without pixels to work on: the frame then gives
    // no eye landmarks at all rather than some of them.
    const std::optional<std::vector<float>> head_angles = _process_head_pos(frame);
    // From here to the gaze check, an early return calls neither face_lost() nor nose(), so the
    // schedule is not told of such a frame.
    if (!head_angles) return;
    const std::vector<gaze::LandMarkResult> landmarks = _process_face_landmark(frame);
    if (landmarks.empty()) return;
    const std::optional<cv::Point3f> gaze = _process_eye_gaze(*head_angles, landmarks, faces, frame);
    if (!gaze) return;
    // The nose moves with the face's picture, which grows as the face nears; the detector's box grows more.
    const std::vector<float> nose =
        my_nose_schedule->nose(frame, my_face_follow.picture_box().value_or(box_of(faces.front())));

    _add_headbox_landmark(raw_data, faces);
    _add_head_angle_landmark(raw_data, *head_angles);
    _add_face_landmark(raw_data, landmarks);
    _add_gaze_landmark(raw_data, *gaze);
    _add_pose3d(raw_data, nose);
}

std::vector<gaze::FaceResult> EyeLandmarkDetector::_check_face(const cv::Mat& frame) {
    // follow() runs on every frame, even one to be detected, because it prepares the grey picture
    // from which detected() picks its corners.
    if (const std::optional<cv::Rect2f> box = my_face_follow.follow(frame); box && my_last_face) {
        gaze::FaceResult face = *my_last_face;
        face.position = {box->x, box->y};
        face.size = {box->width, box->height};
        face.clip(float(frame.cols), float(frame.rows));
        // No detection ran on this frame, so the followed face is handed over here; the later
        // stages are given only the frame and would otherwise work on an older box.
        my_process->rois = std::vector<gaze::FaceResult>{face};
        return {face};
    }
    std::vector<gaze::FaceResult> faces = my_process->face_detector_process(frame);
    my_last_face.reset();
    if (!faces.empty()) my_last_face = faces.front();
    // An empty result is reported too: it clears the followed box, so the next frame goes straight
    // to the detector.
    my_face_follow.detected(my_last_face ? std::optional<cv::Rect2f>(box_of(*my_last_face)) : std::nullopt);
    return faces;
}

std::optional<std::vector<float>> EyeLandmarkDetector::_process_head_pos(const cv::Mat& frame) {
    const std::optional<gaze::HeadResult> head = my_process->head_position_estimator_process(frame);
    if (!head) return std::nullopt;
    return std::vector<float>{head->head_position_x, head->head_position_y, head->head_position_z};
}

std::vector<gaze::LandMarkResult> EyeLandmarkDetector::_process_face_landmark(const cv::Mat& frame) {
    return my_process->face_landmark_detector_process(frame);
}

// `landmarks` must not be empty, as its first element is read unchecked; get_raw_data returns
// before this call when it is.
std::optional<cv::Point3f> EyeLandmarkDetector::_process_eye_gaze(const std::vector<float>& head_angles,
                                                                  const std::vector<gaze::LandMarkResult>& landmarks,
                                                                  const std::vector<gaze::FaceResult>& faces,
                                                                  const cv::Mat& frame) {
    const auto crops = my_mouse_controller->landmarkPostProcessing(frame, landmarks.front(), faces, frame);
    if (!crops) return std::nullopt;
    // Element 0 is cut around points 2 and 3 (the left eye), element 1 around points 0 and 1.
    const cv::Mat& left_eye = crops->first;
    const cv::Mat& right_eye = crops->second;
    // The right eye goes first here, the reverse of the order in `crops`.
    const gaze::OutputMaps outputs = my_process->gaze_estimation_process(head_angles, right_eye, left_eye);
    if (outputs.empty() || !outputs.front()) return std::nullopt;
    const auto it = outputs.front()->find("gaze_vector");
    // Three components are read below, so a shorter output counts as no gaze.
    if (it == outputs.front()->end() || it->second.data.size() < 3) return std::nullopt;
    const std::vector<float>& g = it->second.data;
    return cv::Point3f(g[0], g[1], g[2]);
}

std::vector<float> EyeLandmarkDetector::_process_pose3d(const cv::Mat& frame) { return my_pose3d_obj->nose3d(frame); }

void EyeLandmarkDetector::_add_headbox_landmark(RawData& raw_data, const std::vector<gaze::FaceResult>& faces) {
    if (faces.empty()) return;
    const gaze::FaceResult& face = faces.front();
    raw_data.add_landmark(kBodyPart, "headBox_tl", {face.position[0], face.position[1]});
    // The corner is position plus size: a box at (100, 50) of 200 by 240 gives (300, 290).
    raw_data.add_landmark(kBodyPart, "headBox_br", {face.position[0] + face.size[0], face.position[1] + face.size[1]});
}

void EyeLandmarkDetector::_add_head_angle_landmark(RawData& raw_data, const std::vector<float>& head_angles) {
    // Needs three angles, which _process_head_pos supplies whenever it returns a value.
    raw_data.add_landmark(kBodyPart, "headPos", {head_angles[0], head_angles[1], head_angles[2]});
}

void EyeLandmarkDetector::_add_face_landmark(RawData& raw_data, const std::vector<gaze::LandMarkResult>& landmarks) {
    if (landmarks.empty()) return;
    static const char* const names[5] = {"left_eye_OpenVino", "right_eye_OpenVino", "nose_tip_OpenVino",
                                         "left_lip_corner_OpenVino", "right_lip_corner_OpenVino"};
    const gaze::LandMarkResult& first = landmarks.front();
    // Point i gets names[i], so the order of the names must match the order of the points; only
    // the first face's points 0 to 4 are published.
    for (std::size_t i = 0; i < 5; ++i) raw_data.add_landmark(kBodyPart, names[i], {first[i].x, first[i].y});
}

void EyeLandmarkDetector::_add_gaze_landmark(RawData& raw_data, const cv::Point3f& gaze) {
    raw_data.add_landmark(kBodyPart, "eye_gaze", {gaze.x, gaze.y, gaze.z});
}

// A frame in which the pose network found nobody has no nose point: the landmark is left out.
void EyeLandmarkDetector::_add_pose3d(RawData& raw_data, const std::vector<float>& nose) {
    if (nose.size() < 3) return;
    raw_data.add_landmark(kBodyPart, "nose3D", {nose[0], nose[1], nose[2]});
}

}  // namespace vexmoro
