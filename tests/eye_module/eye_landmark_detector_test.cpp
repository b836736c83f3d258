// The eye landmark detector with the published face, head-pose and gaze networks, the stand-in
// facial-landmark network and the 3D pose description with generated weights: a real face gives the
// eye landmarks, a frame without one gives none, a face cut by the frame's edge gives none without
// failing, and missing network files are named one by one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "common/errors.hpp"
#include "core/raw_data.hpp"
#include "eye_module/eye_landmark_detector.hpp"
#include "eye_module/eye_position.hpp"
#include "gaze_test_networks.hpp"
#include "support/ml_images.hpp"
#include "support/data_root.hpp"

namespace vexmoro {
namespace {

namespace fs = std::filesystem;

// Puts the stand-in landmark network and the 3D pose network with generated weights into the data
// root; false when their descriptions are not installed.
bool install_generated_networks(const testing::ScopedDataRoot& root) {
    return testing::install_generated_eye_networks(root.data_dir());
}

// The astronaut, 480 pixels high, with her picture's left side at `left` in the scene (negative:
// cut by the scene's left edge), as the camera hands the scene on: mirrored.
cv::Mat mirrored_astronaut(int left = 0) {
    const cv::Mat scene = test_images::astronaut_scene(left);
    if (scene.empty()) return {};
    cv::Mat mirrored;
    cv::flip(scene, mirrored, 1);
    return mirrored;
}

TEST(EyeLandmarkDetector, AFaceGivesTheEyeLandmarksAndAnEmptyFrameNone) {
    testing::ScopedDataRoot root;
    if (!fs::exists(root.file("ml_models/eye/intel/face-detection-retail-0004/FP32/face-detection-retail-0004.xml")))
        GTEST_SKIP() << "the eye networks are not installed (setup)";
    if (!install_generated_networks(root)) GTEST_SKIP() << "the network descriptions are not installed (setup)";
    const cv::Mat frame = mirrored_astronaut();
    if (frame.empty()) GTEST_SKIP() << "astronaut.png is missing (python3-skimage)";

    EyeLandmarkDetector detector;
    const cv::Mat before = frame.clone();
    RawData raw;
    detector.get_raw_data(raw, frame);
    EXPECT_EQ(cv::norm(before, frame, cv::NORM_INF), 0);
    LandmarkMapPtr eye = raw.get_data("eye");
    ASSERT_TRUE(eye) << "no face found";
    std::vector<std::string> expected = {"headBox_tl", "headBox_br", "headPos", "left_eye_OpenVino",
                                         "right_eye_OpenVino", "nose_tip_OpenVino", "left_lip_corner_OpenVino",
                                         "right_lip_corner_OpenVino", "eye_gaze"};
    if (eye->contains("nose3D")) expected.push_back("nose3D");
    EXPECT_EQ(eye->keys(), expected);
    // The face is in the left part of the scene, so in the left half of the working frame.
    EXPECT_LT(eye->find("headBox_tl")->x, 320);
    EXPECT_GT(eye->find("headBox_br")->x, eye->find("headBox_tl")->x);
    const EyePosition position(eye, NameSet{"gaze", "nose3d"});
    EXPECT_EQ(position.get_primitive("gaze"), true);
    EXPECT_EQ(position.get_primitive("nose3d"), eye->contains("nose3D"));

    RawData empty;
    detector.get_raw_data(empty, cv::Mat(480, 640, CV_8UC3, cv::Scalar(128, 128, 128)));
    EXPECT_FALSE(empty.get_data("eye"));
}

// Points of a face cut by the frame's left edge, as the landmark network answers for it: the face box
// is clipped to start at the edge, so the near eye's corners lie close to the box's left side and
// the eye box around them starts left of the frame. A face in full view is placed far enough in for
// that eye box to fit.
std::string cut_face_landmark_values() {
    std::string values = "0.02,0.38,0.20,0.38,0.55,0.39,0.75,0.39,0.35,0.59";
    for (int i = 5; i < 35; ++i)
        values += "," + std::to_string(0.2 + 0.02 * i) + "," + std::to_string(0.6 + 0.01 * (i % 10));
    return values;
}

TEST(EyeLandmarkDetector, AFaceAtTheFramesEdgeGivesNoLandmarksAndTheNextFaceDoes) {
    testing::ScopedDataRoot root;
    if (!fs::exists(root.file("ml_models/eye/intel/face-detection-retail-0004/FP32/face-detection-retail-0004.xml")))
        GTEST_SKIP() << "the eye networks are not installed (setup)";
    if (!install_generated_networks(root) ||
        testing::write_stand_in_landmarks(root.file("ml_models/eye/intel/facial-landmarks-35-adas-0002/FP32"),
                                          cut_face_landmark_values())
            .empty())
        GTEST_SKIP() << "the network descriptions are not installed (setup)";
    // A third of her face past the edge; the same face wholly in view.
    const cv::Mat edge = mirrored_astronaut(-195), inside = mirrored_astronaut(80);
    if (edge.empty()) GTEST_SKIP() << "astronaut.png is missing (python3-skimage)";

    EyeLandmarkDetector detector;
    cv::Mat working;
    cv::flip(edge, working, 1);
    const std::vector<gaze::FaceResult> faces = detector._check_face(working);
    ASSERT_FALSE(faces.empty()) << "the face detector no longer finds the cut face";
    EXPECT_EQ(faces.front().position[0], 0) << "the face box is clipped at the frame's left edge";

    RawData at_edge;
    EXPECT_NO_THROW(detector.get_raw_data(at_edge, edge));
    EXPECT_FALSE(at_edge.get_data("eye")) << "eye landmarks of a frame without an eye crop";
    RawData in_view;
    detector.get_raw_data(in_view, inside);
    ASSERT_TRUE(in_view.get_data("eye")) << "the face in full view";
    EXPECT_TRUE(in_view.get_data("eye")->contains("eye_gaze"));
}

// The 3D pose network runs on the first face and then once each interval; every frame in between
// publishes the nose all the same (or, when the network found nobody, none).
TEST(EyeLandmarkDetector, TheNoseNetworkRunsOnTheFirstFrameAndOnceEachIntervalAndEveryFrameHasItsNose) {
    testing::ScopedDataRoot root;
    if (!fs::exists(root.file("ml_models/eye/intel/face-detection-retail-0004/FP32/face-detection-retail-0004.xml")))
        GTEST_SKIP() << "the eye networks are not installed (setup)";
    if (!install_generated_networks(root)) GTEST_SKIP() << "the network descriptions are not installed (setup)";
    const cv::Mat frame = mirrored_astronaut(80);
    if (frame.empty()) GTEST_SKIP() << "astronaut.png is missing (python3-skimage)";

    EyeLandmarkDetector detector;
    std::optional<bool> with_nose;
    constexpr int kInterval = NoseSchedule::kDefaultInterval;
    for (int i = 0; i <= kInterval; ++i) {
        RawData raw;
        detector.get_raw_data(raw, frame);
        LandmarkMapPtr eye = raw.get_data("eye");
        ASSERT_TRUE(eye) << "frame " << i;
        if (i == 0) with_nose = eye->contains("nose3D");
        if (i < kInterval) {
            EXPECT_EQ(eye->contains("nose3D"), *with_nose) << "frame " << i;
        }
    }
    EXPECT_EQ(detector.my_nose_schedule->runs(), 2);
}

// Between detections the face box follows the face's picture. A face that jumps across the picture,
// leaves it or comes back elsewhere gets the box the face network gives that frame, at once.
TEST(EyeLandmarkDetector, AFaceThatJumpsOrLeavesThePictureIsFoundAgainAtOnce) {
    testing::ScopedDataRoot root;
    if (!fs::exists(root.file("ml_models/eye/intel/face-detection-retail-0004/FP32/face-detection-retail-0004.xml")))
        GTEST_SKIP() << "the eye networks are not installed (setup)";
    if (!install_generated_networks(root)) GTEST_SKIP() << "the network descriptions are not installed (setup)";
    if (mirrored_astronaut().empty()) GTEST_SKIP() << "astronaut.png is missing (python3-skimage)";
    const cv::Mat nobody(480, 640, CV_8UC3, cv::Scalar(128, 128, 128));
    struct Step {
        const char* what;
        cv::Mat frame;
        bool face;
    } steps[] = {{"the face", mirrored_astronaut(80), true},     {"followed", mirrored_astronaut(84), true},
                 {"followed", mirrored_astronaut(88), true},     {"jumped 150 pixels", mirrored_astronaut(-62), true},
                 {"followed", mirrored_astronaut(-58), true},    {"gone", nobody, false},
                 {"back elsewhere", mirrored_astronaut(140), true}, {"followed", mirrored_astronaut(136), true}};

    EyeLandmarkDetector detector;
    gaze::ProcessOnFrame fresh(detector.my_arg);  // detects every frame
    for (const Step& step : steps) {
        RawData raw;
        detector.get_raw_data(raw, step.frame);
        const LandmarkMapPtr eye = raw.get_data("eye");
        ASSERT_EQ(bool(eye), step.face) << step.what;
        if (!eye) continue;
        cv::Mat working;
        cv::flip(step.frame, working, 1);
        const std::vector<gaze::FaceResult> found = fresh.face_detector_process(working);
        ASSERT_FALSE(found.empty()) << step.what;
        EXPECT_NEAR(eye->find("headBox_tl")->x, found.front().position[0], 6) << step.what;
        EXPECT_NEAR(eye->find("headBox_tl")->y, found.front().position[1], 6) << step.what;
        EXPECT_NEAR(eye->find("headBox_br")->x, found.front().position[0] + found.front().size[0], 6) << step.what;
    }
    EXPECT_EQ(detector.my_face_follow.detections(), 4) << "the first face, the jump, the frame without it, the face back";
}

TEST(EyeLandmarkDetector, MissingNetworkFilesAreNamedWithWhereTheyBelong) {
    testing::ScopedDataRoot root;
    fs::remove_all(root.file("ml_models/eye"));
    try {
        EyeLandmarkDetector detector;
        FAIL() << "built without networks";
    } catch (const FileNotFoundError& e) {
        const std::string message = e.what();
        for (const char* file : {"face-detection-retail-0004.xml", "face-detection-retail-0004.bin",
                                 "head-pose-estimation-adas-0001.bin", "facial-landmarks-35-adas-0002.xml",
                                 "gaze-estimation-adas-0002.bin", "public/human-pose-estimation-3d-0001/human-pose-estimation-3d.xml"}) {
            EXPECT_NE(message.find(file), std::string::npos) << file << " in " << message;
        }
        EXPECT_NE(message.find(root.data_dir() + "/ml_models/eye/intel/"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace vexmoro
