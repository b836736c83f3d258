// The schedule's boxes: a followed box keeps the place on the face's points that the last found box
// had on its points, whatever the mouth and brows do; the detector runs on the first frame, at the
// interval and after a loss, and a search looks near the followed face before the whole frame.
#include "head_module/face_schedule.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace vexmoro {
namespace {

class FaceScheduleTest : public ::testing::Test {
protected:
    FaceScheduleTest()
        : predictor(std::string(VEXMORO_SOURCE_DIR) + "/data/ml_models/head/shape_predictor_68_face_landmarks.dat") {
        cv::Mat face = cv::imread(std::string(VEXMORO_FIXTURES) + "/head/astronaut_face.png", cv::IMREAD_GRAYSCALE);
        frame = cv::Mat(480, 640, CV_8UC1, cv::Scalar(90));
        face.copyTo(frame(cv::Rect(200, 150, face.cols, face.rows)));
    }

    // The first frame of a schedule: the full detection's face and its points.
    FacePoints start(FaceSchedule& schedule) {
        EXPECT_FALSE(schedule.follow());
        const std::optional<FaceRect> found = schedule.find(finder, frame);
        EXPECT_TRUE(found);
        box = found.value_or(FaceRect{});
        const FacePoints points = predictor.predict(frame, box);
        schedule.placed(points);
        return points;
    }

    FaceFinder finder{1};
    ShapePredictor68 predictor;
    cv::Mat frame;
    FaceRect box;
};

FacePoints moved(FacePoints points, const std::vector<int>& which, double dx, double dy, double scale = 1,
                 cv::Point2d about = {}) {
    for (int i : which) {
        auto& p = points[static_cast<std::size_t>(i)];
        p = {std::lround(about.x + (static_cast<double>(p[0]) - about.x) * scale + dx),
             std::lround(about.y + (static_cast<double>(p[1]) - about.y) * scale + dy)};
    }
    return points;
}

std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i) out.push_back(i);
    return out;
}

TEST_F(FaceScheduleTest, FollowedBoxKeepsItsPlaceOnTheFace) {
    const std::vector<int> all = range(0, 67);
    struct Case {
        const char* name;
        std::function<FacePoints(const FacePoints&, cv::Point2d centre)> move;
        double dx, dy, scale;  // how the box should move
    } cases[] = {
        {"still", [](const FacePoints& p, cv::Point2d) { return p; }, 0, 0, 1},
        {"moved", [&](const FacePoints& p, cv::Point2d) { return moved(p, all, 23, -14); }, 23, -14, 1},
        {"nearer", [&](const FacePoints& p, cv::Point2d c) { return moved(p, all, 0, 0, 1.25, c); }, 0, 0, 1.25},
        {"mouth wide open, brows raised",
         [](const FacePoints& p, cv::Point2d) {
             return moved(moved(moved(p, range(5, 11), 0, 18), range(48, 67), 0, 9), range(17, 26), 0, -8);
         },
         0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaceSchedule schedule(30);
        const FacePoints points = start(schedule);
        const cv::Point2d centre((box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0);
        // The next frame follows the face (its box from the first frame's points) and finds it
        // moved; the frame after that is placed by the moved points.
        ASSERT_TRUE(schedule.follow());
        schedule.placed(c.move(points, centre));
        const std::optional<FaceRect> next = schedule.follow();
        ASSERT_TRUE(next);
        const double half = (box.right - box.left) / 2.0 * c.scale;
        EXPECT_NEAR(next->left, centre.x + c.dx - half, 1.5);
        EXPECT_NEAR(next->right, centre.x + c.dx + half, 1.5);
        EXPECT_NEAR(next->top, centre.y + c.dy - half, 1.5);
        EXPECT_NEAR(next->bottom, centre.y + c.dy + half, 1.5);
    }
}

// Frames follow the face without the detector, except the first, each interval's first and the
// first after a loss; the box found then anchors the boxes that follow.
TEST_F(FaceScheduleTest, DetectorRunsAtTheIntervalAndAfterALoss) {
    FaceSchedule schedule(3);
    const FacePoints points = start(schedule);
    std::string searched;
    for (int frame_index = 1; frame_index < 9; ++frame_index) {
        if (frame_index == 5) {
            // No face in this frame: searched (near the last face, then everywhere), and lost.
            ASSERT_TRUE(schedule.follow());
            EXPECT_FALSE(schedule.find(finder, cv::Mat(480, 640, CV_8UC1, cv::Scalar(90))));
            schedule.lost();
            searched += "L";
            continue;
        }
        if (schedule.follow()) {
            searched += "-";
        } else {
            ASSERT_EQ(schedule.find(finder, frame), box);
            searched += "F";
        }
        schedule.placed(points);
    }
    EXPECT_EQ(searched, "--F-LF--");
    EXPECT_EQ(schedule.full_detections(), 4);  // frames 0, 3, 5 and 6
    EXPECT_EQ(schedule.searches(), 1);         // near the face before frame 5's full detection
}

// A followed box that the caller found no face in is searched near first, at its scale, and the
// search gives the full detection's box; only when that finds nothing does the full detection run.
TEST_F(FaceScheduleTest, SearchLooksNearTheFollowedFaceFirst) {
    FaceSchedule schedule(30);
    const FacePoints points = start(schedule);
    ASSERT_TRUE(schedule.follow());
    schedule.placed(moved(points, range(0, 67), 12, 9));
    ASSERT_TRUE(schedule.follow());
    EXPECT_EQ(schedule.find(finder, frame), box);
    EXPECT_EQ(schedule.searches(), 1);
    EXPECT_EQ(schedule.full_detections(), 1);
    // The face moved far beyond the search's reach: the full detection finds it.
    cv::Mat elsewhere(480, 640, CV_8UC1, cv::Scalar(90));
    frame(cv::Rect(box.left - 60, box.top - 60, box.right - box.left + 120, box.bottom - box.top + 120))
        .copyTo(elsewhere(cv::Rect(0, 0, box.right - box.left + 120, box.bottom - box.top + 120)));
    schedule.placed(predictor.predict(frame, box));
    ASSERT_TRUE(schedule.follow());
    const std::optional<FaceRect> found = schedule.find(finder, elsewhere);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, finder.detect(elsewhere).at(0));
    EXPECT_EQ(schedule.searches(), 2);
    EXPECT_EQ(schedule.full_detections(), 2);
}

}  // namespace
}  // namespace vexmoro
