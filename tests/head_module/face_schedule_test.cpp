// The face the schedule gives, frame after frame, is the full detection's first face, box and 68
// points alike (no tolerance: the same box in the same image gives the same points), on sequences of
// a moving, turning, nearing face made from the test face and from real photographs; meanwhile the
// full detection runs only on the first frame, at the interval and after a loss.
#include "head_module/face_schedule.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace vexmoro {
namespace {

cv::Mat read_grey(const std::string& path) {
    cv::Mat colour = cv::imread(path, cv::IMREAD_COLOR), grey;
    if (!colour.empty()) cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

cv::Mat test_face() { return read_grey(std::string(VEXMORO_FIXTURES) + "/head/astronaut_face.png"); }

// `picture` scaled by `zoom`, turned by `degrees` and shifted by (dx, dy) from the middle of a
// 640x480 frame.
cv::Mat placed(const cv::Mat& picture, double zoom, double degrees, double dx, double dy) {
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(picture.cols / 2.0f, picture.rows / 2.0f), degrees, zoom);
    m.at<double>(0, 2) += (640 - picture.cols) / 2.0 + dx;
    m.at<double>(1, 2) += (480 - picture.rows) / 2.0 + dy;
    cv::Mat frame;
    cv::warpAffine(picture, frame, m, cv::Size(640, 480), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(90));
    return frame;
}

// A face going round in a circle, nearing and leaving the camera and turning a little.
std::vector<cv::Mat> moving(const cv::Mat& picture, double zoom, int frames) {
    std::vector<cv::Mat> out;
    for (int i = 0; i < frames; ++i) {
        const double phase = 2 * M_PI * i / frames;
        out.push_back(placed(picture, zoom * (1 + 0.12 * std::sin(phase)), 6 * std::sin(2 * phase),
                             40 * std::cos(phase), 25 * std::sin(phase)));
    }
    return out;
}

class FaceScheduleTest : public ::testing::Test {
protected:
    FaceScheduleTest()
        : predictor(std::string(VEXMORO_SOURCE_DIR) + "/data/ml_models/head/shape_predictor_68_face_landmarks.dat") {}

    // Runs the schedule over the frames and checks each frame against the full detection.
    void expect_full_detections_faces(const std::vector<cv::Mat>& frames, FaceSchedule& schedule) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const std::vector<FaceRect> full = reference.detect(frames[i]);
            const std::optional<FaceRect> face = schedule.find(finder, frames[i]);
            ASSERT_EQ(face.has_value(), !full.empty());
            if (!face) continue;
            ASSERT_EQ(*face, full.front());
            const FacePoints points = predictor.predict(frames[i], *face);
            EXPECT_EQ(points, predictor.predict(frames[i], full.front()));
        }
    }

    FaceFinder finder{1};
    FaceFinder reference{4};
    ShapePredictor68 predictor;
};

TEST_F(FaceScheduleTest, MovingFaceGetsTheFullDetectionsBoxAndPointsWhileMostFramesOnlySearchNearIt) {
    const cv::Mat face = test_face();
    ASSERT_FALSE(face.empty());
    struct Case {
        const char* name;
        double zoom;
    } cases[] = {{"small face", 0.8}, {"near face", 1.6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaceSchedule schedule(30);
        expect_full_detections_faces(moving(face, c.zoom, 40), schedule);
        EXPECT_EQ(schedule.full_detections(), 2);  // frames 0 and 30
    }
}

TEST_F(FaceScheduleTest, RealPhotographsGetTheFullDetectionsBoxAndPoints) {
    const std::vector<std::string> photos = {
        "/usr/share/doc/opencv-doc/opencv4/html/227943776_1.jpg",
        "/usr/share/doc/opencv-doc/opencv4/html/230501201_1.jpg",
        "/usr/lib/python3/dist-packages/skimage/data/astronaut.png",
    };
    int tried = 0;
    for (const auto& path : photos) {
        const cv::Mat photo = read_grey(path);
        if (photo.empty()) continue;
        SCOPED_TRACE(path);
        ++tried;
        FaceSchedule schedule(30);
        expect_full_detections_faces(moving(photo, 440.0 / std::max(photo.cols, photo.rows), 20), schedule);
        EXPECT_EQ(schedule.full_detections(), 1);
    }
    if (tried == 0) GTEST_SKIP() << "no photographs (opencv-doc, python3-skimage): run tools/setup.sh";
}

// The face leaves the picture and comes back elsewhere: the frame where the search near the old
// place finds nothing runs the full detection, as does every frame without a face, and the face is
// found again at once.
TEST_F(FaceScheduleTest, LostFaceIsLookedForInTheWholeFrameAndFoundAgainAtOnce) {
    const cv::Mat face = test_face();
    std::vector<cv::Mat> frames;
    for (int i = 0; i < 4; ++i) frames.push_back(placed(face, 1.0, 0, -150 + 3 * i, -100));
    for (int i = 0; i < 2; ++i) frames.push_back(cv::Mat(480, 640, CV_8UC1, cv::Scalar(90)));
    for (int i = 0; i < 4; ++i) frames.push_back(placed(face, 1.0, 0, 150 - 3 * i, 100));
    FaceSchedule schedule(30);
    expect_full_detections_faces(frames, schedule);
    // Frame 0, the two frames without a face, and the first frame after them.
    EXPECT_EQ(schedule.full_detections(), 4);
    // A face that jumps to another place: the search near the old place cannot see it.
    ASSERT_TRUE(schedule.find(finder, frames[0]));
    const long before = schedule.full_detections();
    EXPECT_EQ(schedule.find(finder, frames[9]), reference.detect(frames[9]).at(0));
    EXPECT_EQ(schedule.full_detections(), before + 1);
}

// Once the interval is over the full detection runs again, so a face the full detection would list
// first is taken up then.
TEST_F(FaceScheduleTest, FullDetectionRunsAtTheInterval) {
    const cv::Mat frame = placed(test_face(), 1.0, 0, 0, 0);
    FaceSchedule schedule(3);
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(schedule.find(finder, frame));
    }
    EXPECT_EQ(schedule.full_detections(), 3);  // frames 0, 3 and 6
}

}  // namespace
}  // namespace vexmoro
