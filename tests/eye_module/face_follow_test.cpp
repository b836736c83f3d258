// The eye module's face follow on the astronaut's photograph: the box moves and scales with the
// picture between detections, a detection comes at the interval, and a face that jumps or leaves the
// picture is handed back to the detector at once.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "eye_module/face_follow.hpp"
#include "support/ml_images.hpp"

namespace vexmoro {
namespace {

// The astronaut's photograph scaled to `size` pixels high and centred on (cx, 240) of a grey
// 640x480 frame, blue-green-red.
cv::Mat placed_photo(int size, int cx = 320) {
    static const cv::Mat photo = test_images::astronaut_photo();
    if (photo.empty()) return {};
    cv::Mat bgr, sized, scene(480, 640, CV_8UC3, cv::Scalar(128, 128, 128));
    cv::cvtColor(photo, bgr, cv::COLOR_RGB2BGR);
    cv::resize(bgr, sized, {size, size}, 0, 0, cv::INTER_AREA);
    const cv::Point at(cx - size / 2, 240 - size / 2);
    const cv::Rect placed = cv::Rect(at, sized.size()) & cv::Rect(0, 0, 640, 480);
    if (placed.area() > 0) sized(placed - at).copyTo(scene(placed));
    return scene;
}

// Her face's box in the photograph scaled to `size` and placed as above: about a third of it wide,
// high in the middle.
cv::Rect2f face_in(int size, int cx = 320) {
    const float s = float(size) / 512;
    return {float(cx) - size / 2.0f + 150 * s, 240 - size / 2.0f + 30 * s, 170 * s, 200 * s};
}

TEST(FaceFollow, TheBoxMovesAndScalesWithTheFaceBetweenDetections) {
    if (placed_photo(480).empty()) GTEST_SKIP() << "astronaut.png is missing (python3-skimage)";
    struct Case {
        const char* what;
        int size_step, x_step;  // per frame
    } cases[] = {{"still", 0, 0}, {"sideways 6 px a frame", 0, 6}, {"leaning in", 3, 0}, {"leaning out and aside", -3, -4}};
    for (const Case& c : cases) {
        FaceFollow follow(30);
        EXPECT_FALSE(follow.follow(placed_photo(440))) << c.what << ": the first frame is detected";
        follow.detected(face_in(440));
        const cv::Rect2f start = *follow.picture_box();
        for (int i = 1; i <= 8; ++i) {
            const int size = 440 + c.size_step * i, cx = 320 + c.x_step * i;
            const std::optional<cv::Rect2f> box = follow.follow(placed_photo(size, cx));
            ASSERT_TRUE(box) << c.what << ", frame " << i;
            const cv::Rect2f truth = face_in(size, cx);
            EXPECT_NEAR(box->x + box->width / 2, truth.x + truth.width / 2, 1.0) << c.what << ", frame " << i;
            EXPECT_NEAR(box->y + box->height / 2, truth.y + truth.height / 2, 1.0) << c.what << ", frame " << i;
            EXPECT_NEAR(box->height / start.height, float(size) / 440, 0.005) << c.what << ", frame " << i;
            EXPECT_EQ(*box, *follow.picture_box()) << c.what << ": no detection has moved them apart";
        }
        EXPECT_EQ(follow.detections(), 1) << c.what;
    }
}

TEST(FaceFollow, TheDetectorRunsAtTheIntervalAndTheFacesPictureCarriesOver) {
    const cv::Mat frame = placed_photo(440);
    if (frame.empty()) GTEST_SKIP() << "astronaut.png is missing (python3-skimage)";
    FaceFollow follow(4);
    follow.follow(frame);
    follow.detected(face_in(440));
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(follow.follow(frame)) << "frame " << i;
    EXPECT_FALSE(follow.follow(frame)) << "the interval is over";
    // The detector's box is its own; the face's picture box goes on from the followed one.
    const cv::Rect2f detected(face_in(440).x + 6, face_in(440).y - 4, face_in(440).width * 1.1f, face_in(440).height);
    follow.detected(detected);
    const std::optional<cv::Rect2f> next = follow.follow(frame);
    ASSERT_TRUE(next);
    EXPECT_NEAR(next->x, detected.x, 0.5);
    EXPECT_NEAR(follow.picture_box()->x, face_in(440).x, 0.5);
    EXPECT_EQ(follow.detections(), 2);
}

TEST(FaceFollow, AFaceThatJumpsOrLeavesIsHandedBackToTheDetectorAtOnce) {
    if (placed_photo(440).empty()) GTEST_SKIP() << "astronaut.png is missing (python3-skimage)";
    cv::Mat smaller;
    cv::resize(placed_photo(440), smaller, {320, 240}, 0, 0, cv::INTER_AREA);
    struct Case {
        const char* what;
        cv::Mat next;
    } cases[] = {{"a jump of 200 pixels", placed_photo(440, 520)},
                 {"the face gone", cv::Mat(480, 640, CV_8UC3, cv::Scalar(128, 128, 128))},
                 {"out of the picture", placed_photo(440, 900)},
                 {"twice as large", placed_photo(880)},
                 {"a frame of another size", smaller}};
    for (const Case& c : cases) {
        FaceFollow follow(30);
        follow.follow(placed_photo(440));
        follow.detected(face_in(440));
        ASSERT_TRUE(follow.follow(placed_photo(440))) << c.what;
        EXPECT_FALSE(follow.follow(c.next)) << c.what;
        // The detector finds the face elsewhere: the follow starts there, and the face's picture box
        // takes the detector's step.
        follow.detected(face_in(440, 520));
        const cv::Rect2f there = face_in(440, 520), picture = *follow.picture_box();
        EXPECT_NEAR(picture.x, there.x, 0.5) << c.what;
        EXPECT_NEAR(picture.height, there.height, 0.5) << c.what;
        follow.follow(placed_photo(440));
        follow.detected(std::nullopt);
        EXPECT_FALSE(follow.picture_box()) << c.what;
        EXPECT_FALSE(follow.follow(placed_photo(440))) << c.what << ": after a frame without a face";
    }
}

}  // namespace
}  // namespace vexmoro
