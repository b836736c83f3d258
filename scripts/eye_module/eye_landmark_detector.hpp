#pragma once
// The eye module's detector: on the frame flipped back to the camera's own orientation it runs the
// gaze pipeline (face, head pose, facial points, eye crops, gaze) and takes the 3D nose from its
// schedule (nose_schedule.hpp: the network runs on every few frames, beside the frame loop, and the
// nose follows the face in between), and publishes the results as the landmarks of body part "eye".
// A frame gives all of them or none. The face box comes from the face network on some frames and is
// followed with the face's picture on the others (face_follow.hpp).
#include <memory>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "core/module.hpp"
#include "eye_module/face_follow.hpp"
#include "eye_module/gaze_main.hpp"
#include "eye_module/nose_schedule.hpp"
#include "eye_module/pose3d/pose3d.hpp"

namespace vexmoro {

class EyeLandmarkDetector : public LandmarkDetector {
public:
    // Loads the four gaze networks and the 3D pose network. Missing network files fail with one
    // FileNotFoundError naming each missing file and where it belongs.
    EyeLandmarkDetector();

    void get_raw_data(RawData& raw_data, const cv::Mat& image) override;

    // The face of the frame, followed from the last frame or detected (zero or one face).
    std::vector<gaze::FaceResult> _check_face(const cv::Mat& frame);
    std::optional<std::vector<float>> _process_head_pos(const cv::Mat& frame);
    std::vector<gaze::LandMarkResult> _process_face_landmark(const cv::Mat& frame);
    // The gaze vector for the angles and the first face's points; none when an eye crop has no pixels.
    std::optional<cv::Point3f> _process_eye_gaze(const std::vector<float>& head_angles,
                                                 const std::vector<gaze::LandMarkResult>& landmarks,
                                                 const std::vector<gaze::FaceResult>& faces, const cv::Mat& frame);
    std::vector<float> _process_pose3d(const cv::Mat& frame);

    static void _add_headbox_landmark(RawData& raw_data, const std::vector<gaze::FaceResult>& faces);
    static void _add_head_angle_landmark(RawData& raw_data, const std::vector<float>& head_angles);
    static void _add_face_landmark(RawData& raw_data, const std::vector<gaze::LandMarkResult>& landmarks);
    static void _add_gaze_landmark(RawData& raw_data, const cv::Point3f& gaze);
    static void _add_pose3d(RawData& raw_data, const std::vector<float>& nose);

    gaze::GazeArgs my_arg;
    std::unique_ptr<gaze::ProcessOnFrame> my_process;
    std::unique_ptr<gaze::MouseController> my_mouse_controller;
    std::unique_ptr<pose3d> my_pose3d_obj;
    // Runs my_pose3d_obj; replaceable (tests, benchmarks) while no frame is being worked on.
    std::unique_ptr<NoseSchedule> my_nose_schedule;
    FaceFollow my_face_follow;

private:
    std::optional<gaze::FaceResult> my_last_face;  // the last face detected, whose score a followed box keeps
};

// The eye networks' files that are not where the eye module reads them, as "path (what it is)".
std::vector<std::string> missing_eye_network_files();

}  // namespace vexmoro
