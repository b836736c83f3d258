#include "head_module/head_landmark_detector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// A picture of a face scaled by `zoom`, turned by `degrees`, shifted by (dx, dy) from the middle of a
// 640x480 frame and its brightness scaled by `gain`.
cv::Mat placed(const cv::Mat& picture, double zoom, double degrees, double dx, double dy, double gain = 1) {
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(picture.cols / 2.0f, picture.rows / 2.0f), degrees, zoom);
    m.at<double>(0, 2) += (640 - picture.cols) / 2.0 + dx;
    m.at<double>(1, 2) += (480 - picture.rows) / 2.0 + dy;
    cv::Mat frame;
    cv::warpAffine(picture, frame, m, cv::Size(640, 480), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(90, 90, 90));
    frame.convertTo(frame, -1, gain);
    return frame;
}

// The face goes round in a circle, nears and leaves the camera and turns a little.
std::vector<cv::Mat> moving(const cv::Mat& picture, double zoom, int frames, double gain = 1) {
    std::vector<cv::Mat> out;
    for (int i = 0; i < frames; ++i) {
        const double phase = 2 * M_PI * i / frames;
        out.push_back(placed(picture, zoom * (1 + 0.12 * std::sin(phase)), 6 * std::sin(2 * phase),
                             40 * std::cos(phase), 25 * std::sin(phase), gain));
    }
    return out;
}

// Following the face from its points places them about where the detector's own box on every frame
// places them. Tolerances, in pixels of 640x480 frames with faces of 70 to 310 pixels: the nose
// point (the pointer) within 1 on average and 3 at worst; every point within 1.6 on average, and
// within 5 % of the face's size and 2 pixels at worst (the ends of the jaw and the brows, which the
// box moves most; the points are whole pixels).
// The detector runs only on the first frame and each interval's first.
TEST_F(HeadLandmarkDetectorTest, FollowedPointsStayNearTheDetectorsOwn) {
    const cv::Mat test_face = cv::imread(std::string(VEXMORO_FIXTURES) + "/head/astronaut_face.png", cv::IMREAD_COLOR);
    const cv::Mat portrait = cv::imread("/usr/share/doc/opencv-doc/opencv4/html/230501201_1.jpg", cv::IMREAD_COLOR);
    const cv::Mat astronaut = cv::imread("/usr/lib/python3/dist-packages/skimage/data/astronaut.png", cv::IMREAD_COLOR);
    struct Case {
        const char* name;
        const cv::Mat& picture;
        double zoom, gain;
    } cases[] = {{"small test face", test_face, 0.8, 1},
                 {"near test face, dim", test_face, 1.6, 0.3},
                 {"portrait photograph, near", portrait, 1.6 * 440.0 / std::max(portrait.cols, portrait.rows), 1},
                 {"astronaut photograph", astronaut, 440.0 / std::max(astronaut.cols, astronaut.rows), 1}};
    FaceFinder reference(4);
    for (const auto& c : cases) {
        if (c.picture.empty()) {
            ADD_FAILURE() << c.name << ": photograph missing (opencv-doc, python3-skimage): run tools/setup.sh";
            continue;
        }
        SCOPED_TRACE(c.name);
        HeadLandmarkDetector detector;
        double nose_sum = 0, nose_worst = 0, sum = 0;
        int frames = 0;
        for (const cv::Mat& frame : moving(c.picture, c.zoom, 40, c.gain)) {
            RawData raw;
            detector.get_raw_data(raw, frame);
            const cv::Mat prepared = detector._process_frame(frame);
            const std::vector<FaceRect> faces = reference.detect(prepared);
            const LandmarkMapPtr head = raw.get_data("head");
            ASSERT_EQ(bool(head), !faces.empty()) << "frame " << frames;
            if (!head) continue;
            const FacePoints own = detector.predictor->predict(prepared, faces[0]);
            const double size = static_cast<double>(faces[0].right - faces[0].left);
            for (int i = 0; i < 68; ++i) {
                const Point p = point(*head, i);
                const double d = std::hypot(p.x - own[i][0], p.y - own[i][1]);
                sum += d;
                EXPECT_LT(d, 0.05 * size + 2) << "frame " << frames << ", point " << i;
                if (i == 33) nose_sum += d, nose_worst = std::max(nose_worst, d);
            }
            ++frames;
        }
        ASSERT_EQ(frames, 40);
        EXPECT_LT(nose_sum / frames, 1.0);
        EXPECT_LE(nose_worst, 3.0);
        EXPECT_LT(sum / frames / 68, 1.6);
        EXPECT_EQ(detector.schedule().full_detections(), 2);  // frames 0 and 30
        EXPECT_EQ(detector.schedule().searches(), 0);
    }
}

// The face leaves the picture and comes back elsewhere: the first frame without it adds nothing, and
// the first frame with it again has the detector's own points.
TEST_F(HeadLandmarkDetectorTest, FaceThatLeavesIsGoneAtOnceAndFoundAgainAtOnce) {
    const cv::Mat face = cv::imread(std::string(VEXMORO_FIXTURES) + "/head/astronaut_face.png", cv::IMREAD_COLOR);
    std::vector<cv::Mat> frames;
    for (int i = 0; i < 4; ++i) frames.push_back(placed(face, 1.0, 0, -150 + 3 * i, -100));
    for (int i = 0; i < 2; ++i) frames.push_back(cv::Mat(480, 640, CV_8UC3, cv::Scalar(90, 90, 90)));
    for (int i = 0; i < 3; ++i) frames.push_back(placed(face, 1.0, 0, 150 - 3 * i, 100));
    HeadLandmarkDetector detector;
    std::string seen;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        RawData raw;
        detector.get_raw_data(raw, frames[i]);
        seen += raw.get_data("head") ? "F" : "-";
        if (i == 6) {
            const cv::Mat prepared = detector._process_frame(frames[i]);
            const FacePoints own = detector.predictor->predict(prepared, detector.detector->detect(prepared).at(0));
            for (int k = 0; k < 68; ++k) {
                EXPECT_EQ(point(*raw.get_data("head"), k).x, own[k][0]) << k;
                EXPECT_EQ(point(*raw.get_data("head"), k).y, own[k][1]) << k;
            }
        }
    }
    EXPECT_EQ(seen, "FFFF--FFF");
    // Frame 0, the two frames without a face (each after a search near the last face), frame 6.
    EXPECT_EQ(detector.schedule().full_detections(), 4);
    EXPECT_EQ(detector.schedule().searches(), 1);
}

TEST_F(HeadLandmarkDetectorTest, MissingModelFileFailsConstruction) {
    root.remove_file("ml_models/head/shape_predictor_68_face_landmarks.dat");
    EXPECT_ANY_THROW(HeadLandmarkDetector());
}

}  // namespace
}  // namespace vexmoro
