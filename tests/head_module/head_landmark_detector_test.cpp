#include "head_module/head_landmark_detector.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "support/data_root.hpp"

namespace vexmoro {
namespace {

cv::Mat face_frame(int width, int height) {
    cv::Mat face = cv::imread(std::string(VEXMORO_FIXTURES) + "/head/astronaut_face.png", cv::IMREAD_COLOR);
    EXPECT_FALSE(face.empty());
    cv::Mat frame;
    cv::resize(face, frame, cv::Size(width, height), 0, 0, cv::INTER_AREA);
    return frame;
}

struct Point {
    long x, y;
};

Point point(const LandmarkMap& map, int i) {
    const Landmark* p = map.find(std::to_string(i));
    if (!p) throw std::out_of_range("no point " + std::to_string(i));
    return {static_cast<long>(p->x), static_cast<long>(p->y)};
}

class HeadLandmarkDetectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        root.set_config("general/camera/camera_w", 640);
        root.set_config("general/camera/camera_h", 480);
    }
    testing::ScopedDataRoot root;
};

TEST_F(HeadLandmarkDetectorTest, RealFaceGives68PointsInsideTheFaceInModelOrder) {
    HeadLandmarkDetector detector;
    const cv::Mat frame = face_frame(640, 480);
    RawData raw;
    detector.get_raw_data(raw, frame);
    const LandmarkMapPtr head = raw.get_data("head");
    ASSERT_TRUE(head);
    ASSERT_EQ(head->size(), 69u);
    const auto keys = head->keys();
    for (int i = 0; i < 68; ++i) EXPECT_EQ(keys[static_cast<std::size_t>(i)], std::to_string(i));
    EXPECT_EQ(keys.back(), "nose_point");
    EXPECT_FALSE(head->contains("68"));

    // Every point lies in the face the detector found (with a margin for the jaw line).
    const auto faces = detector.detector->detect(detector._process_frame(frame));
    ASSERT_EQ(faces.size(), 1u);
    const FaceRect& f = faces[0];
    const long margin = (f.right - f.left) / 5;
    for (int i = 0; i < 68; ++i) {
        const Point p = point(*head, i);
        EXPECT_GE(p.x, f.left - margin) << i;
        EXPECT_LE(p.x, f.right + margin) << i;
        EXPECT_GE(p.y, f.top - margin) << i;
        EXPECT_LE(p.y, f.bottom + margin) << i;
    }
    // The standard layout: jaw from one side to the other, brows above eyes, eyes above the nose
    // tip, the mouth under it and the chin lowest.
    EXPECT_LT(point(*head, 0).x, point(*head, 8).x);
    EXPECT_LT(point(*head, 8).x, point(*head, 16).x);
    for (int i = 0; i <= 16; ++i) EXPECT_LE(point(*head, i).y, point(*head, 8).y) << i;
    EXPECT_LT(point(*head, 19).y, point(*head, 37).y);
    EXPECT_LT(point(*head, 24).y, point(*head, 44).y);
    EXPECT_LT(point(*head, 39).x, point(*head, 42).x);
    EXPECT_LT(point(*head, 37).y, point(*head, 33).y);
    EXPECT_LT(point(*head, 27).y, point(*head, 30).y);
    EXPECT_LT(point(*head, 33).y, point(*head, 51).y);
    EXPECT_LT(point(*head, 48).x, point(*head, 54).x);
    EXPECT_LT(point(*head, 36).x, point(*head, 33).x);
    EXPECT_LT(point(*head, 33).x, point(*head, 45).x);

    ASSERT_TRUE(head->contains("nose_point"));
    const Landmark nose = *head->find("nose_point");
    EXPECT_DOUBLE_EQ(nose.x, point(*head, 33).x / 640.0);
    EXPECT_DOUBLE_EQ(nose.y, point(*head, 33).y / 480.0);
    EXPECT_GT(nose.x, 0.3);
    EXPECT_LT(nose.x, 0.7);
    EXPECT_GT(nose.y, 0.3);
    EXPECT_LT(nose.y, 0.8);

    if (const char* out = std::getenv("VEXMORO_RECORD_HEAD_LANDMARKS")) {
        std::ofstream file(out);
        file << "{";
        for (int i = 0; i < 68; ++i)
            file << (i ? ", " : "") << "\"" << i << "\": [" << point(*head, i).x << ", " << point(*head, i).y << "]";
        file << "}\n";
    }
}

TEST_F(HeadLandmarkDetectorTest, FrameWithoutFaceAddsNothing) {
    HeadLandmarkDetector detector;
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(120, 130, 140));
    RawData raw;
    raw.add_landmark("speech", "hello");
    detector.get_raw_data(raw, frame);
    EXPECT_FALSE(raw.get_data("head"));
    EXPECT_EQ(raw.get_bodyparts(), std::vector<std::string>{"speech"});
}

TEST_F(HeadLandmarkDetectorTest, TwoFacesGiveTheLandmarksOfTheFirstListedFace) {
    HeadLandmarkDetector detector;
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(60, 60, 60));
    const cv::Mat face = face_frame(300, 225);
    face.copyTo(frame(cv::Rect(10, 20, 300, 225)));
    face.copyTo(frame(cv::Rect(330, 240, 300, 225)));
    const auto faces = detector.detector->detect(detector._process_frame(frame));
    ASSERT_EQ(faces.size(), 2u);
    RawData raw;
    detector.get_raw_data(raw, frame);
    ASSERT_TRUE(raw.get_data("head"));
    EXPECT_EQ(raw.get_data("head")->size(), 69u);
    const Point nose = point(*raw.get_data("head"), 33);
    EXPECT_GE(nose.x, faces[0].left);
    EXPECT_LE(nose.x, faces[0].right);
    EXPECT_GE(nose.y, faces[0].top);
    EXPECT_LE(nose.y, faces[0].bottom);
}

TEST_F(HeadLandmarkDetectorTest, PreparedImageKeepsTheAspectAndNosePointUsesTheConfiguredHeight) {
    root.set_config("general/camera/camera_w", 1280);
    root.set_config("general/camera/camera_h", 720);
    HeadLandmarkDetector detector;
    const cv::Mat frame = face_frame(640, 480);
    const cv::Mat prepared = detector._process_frame(frame);
    EXPECT_EQ(prepared.cols, 1280);
    EXPECT_EQ(prepared.rows, 960);
    EXPECT_EQ(prepared.type(), CV_8UC1);
    RawData raw;
    detector.get_raw_data(raw, frame);
    ASSERT_TRUE(raw.get_data("head"));
    const Point p = point(*raw.get_data("head"), 33);
    ASSERT_TRUE(raw.get_landmark("head", "nose_point"));
    EXPECT_DOUBLE_EQ(raw.get_landmark("head", "nose_point")->y, p.y / 720.0);
}

TEST_F(HeadLandmarkDetectorTest, MissingModelFileFailsConstruction) {
    root.remove_file("ml_models/head/shape_predictor_68_face_landmarks.dat");
    EXPECT_ANY_THROW(HeadLandmarkDetector());
}

}  // namespace
}  // namespace vexmoro
