// Face boxes through their four stages, head angles from an output map, and the landmark record.
#include <gtest/gtest.h>

#include <cmath>

#include "common/errors.hpp"
#include "eye_module/core/result_objs.hpp"
#include "support/error_message.hpp"

using namespace vexmoro;
using namespace vexmoro::gaze;
using vexmoro::testing::message_of;

namespace {

// In the first stage size holds the right and lower edge of the box as read, and after
// resize_roi() its width and height. The tolerance absorbs float rounding, as 288 * 1.15 is not
// exactly 331.2.
void expect_box(const FaceResult& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.position[0], x, 1e-4);
    EXPECT_NEAR(r.position[1], y, 1e-4);
    EXPECT_NEAR(r.size[0], w, 1e-4);
    EXPECT_NEAR(r.size[1], h, 1e-4);
}

}  // namespace

// Each row runs one object through its stages, so each expectation builds on the one before. First
// row: x = 0.25 * 640 = 160 and width = (0.75 - 0.25) * 640 = 320. Widening by 1.15 gives width
// 368 and moves x back by half the gain, 160 - 24 = 136, which keeps the centre.
TEST(FaceResult, BoxStagesOnA640By480Frame) {
    struct Case {
        const char* what;
        std::vector<float> row;
        float fresh[4], resized[4], rescaled[4], clipped[4];
    } cases[] = {
        {"inside", {0, 1, 0.9f, 0.25f, 0.2f, 0.75f, 0.8f}, {0.25f, 0.2f, 0.75f, 0.8f}, {160, 96, 320, 288},
         {136, 74.4f, 368, 331.2f}, {136, 74.4f, 368, 331.2f}},
        {"widened past the left edge", {0, 1, 0.9f, 0.0f, 0.1f, 0.5f, 0.9f}, {0, 0.1f, 0.5f, 0.9f}, {0, 48, 320, 384},
         {-24, 19.2f, 368, 441.6f}, {0, 19.2f, 368, 441.6f}},
        {"larger than the frame", {0, 1, 0.9f, -0.5f, -0.5f, 1.5f, 1.5f}, {-0.5f, -0.5f, 1.5f, 1.5f},
         {-320, -240, 1280, 960}, {-416, -312, 1472, 1104}, {0, 0, 640, 480}},
        {"right edge left of the left edge", {0, 1, 0.9f, 0.5f, 0.2f, 0.25f, 0.8f}, {0.5f, 0.2f, 0.25f, 0.8f},
         {320, 96, -160, 288}, {332, 74.4f, -184, 331.2f}, {332, 74.4f, 0, 331.2f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FaceResult r(c.row);
        EXPECT_EQ(r.label, 1);
        EXPECT_FLOAT_EQ(r.confidence, 0.9f);
        expect_box(r, c.fresh[0], c.fresh[1], c.fresh[2], c.fresh[3]);
        // This stage turns the right and lower edges into a width and a height, so it has to run
        // before the box is scaled about its centre.
        r.resize_roi(640, 480);
        expect_box(r, c.resized[0], c.resized[1], c.resized[2], c.resized[3]);
        r.rescale_roi(1.15f);
        expect_box(r, c.rescaled[0], c.rescaled[1], c.rescaled[2], c.rescaled[3]);
        // Position and size are limited separately: in the second row x goes from -24 to 0 while
        // the width stays 368, and in the last row a width of -184 becomes 0.
        r.clip(640, 480);
        expect_box(r, c.clipped[0], c.clipped[1], c.clipped[2], c.clipped[3]);
        r.rescale_roi();  // the default factor 1.0 changes nothing
        expect_box(r, c.clipped[0], c.clipped[1], c.clipped[2], c.clipped[3]);
    }
}

TEST(FaceResult, RowsItCannotRead) {
    // Eight values are accepted, since just a row shorter than seven is refused.
    const std::vector<float> longer = {-1, 2.9f, 0.5f, 0.1f, 0.1f, 0.2f, 0.2f, 99};
    const FaceResult r(longer);
    EXPECT_EQ(r.image_id, -1.0f);
    EXPECT_EQ(r.label, 2);  // truncated toward zero
    const std::vector<float> six = {0, 1, 0.9f, 0.1f, 0.1f, 0.2f};
    EXPECT_NE(message_of<IndexError>([&] { FaceResult bad(six); }).find("needs 7 values"), std::string::npos);
    // NaN has no integer value, so the label is refused with an error instead of being cast.
    const std::vector<float> nan_label = {0, NAN, 0.9f, 0.1f, 0.1f, 0.2f, 0.2f};
    EXPECT_NE(message_of<ValueError>([&] { FaceResult bad(nan_label); }).find("cannot convert the label"),
              std::string::npos);
}

TEST(HeadResult, ReadsTheThreeAnglesByName) {
    // The map is read by key, so the unrelated fourth entry does no harm. angles() gives the y, p
    // and r values in that order.
    OutputMap out = {{"angle_y_fc", {{1, 1}, {-12.5f}}},
                     {"angle_p_fc", {{1, 1}, {3.25f}}},
                     {"angle_r_fc", {{1, 1}, {0.5f}}},
                     {"extra", {{1}, {7}}}};
    const HeadResult h(out);
    EXPECT_EQ(h.angles(), (std::array<float, 3>{-12.5f, 3.25f, 0.5f}));
    out.erase("angle_r_fc");
    EXPECT_EQ(message_of<KeyError>([&] { HeadResult bad(out); }), "'angle_r_fc'");
}

TEST(LandMarkResult, KeepsEveryPointAndNamesTheFirstFive) {
    // The 35 points all differ, so a named field filled from the wrong index would show.
    std::vector<cv::Point2f> points;
    for (int i = 0; i < 35; ++i) points.emplace_back(0.01f * float(i), 0.5f + 0.01f * float(i));
    const LandMarkResult r(points);
    EXPECT_EQ(r.points.size(), 35u);
    EXPECT_EQ(r.left_eye_corner_1, points[0]);
    EXPECT_EQ(r.left_eye_corner_2, points[1]);
    EXPECT_EQ(r.right_eye_corner_1, points[2]);
    EXPECT_EQ(r.right_eye_corner_2, points[3]);
    EXPECT_EQ(r.nose_tip, points[4]);
    EXPECT_EQ(r[7], points[7]);
    EXPECT_NE(message_of<IndexError>([&] { r[35]; }).find("out of bounds"), std::string::npos);
    const cv::Mat a = r.get_array();
    EXPECT_EQ(a.rows, 35);
    EXPECT_EQ(a.cols, 2);
    EXPECT_EQ(a.type(), CV_64F);
    // Row 34 is the last point and column 1 its y. Widening a float to double is exact, so no
    // tolerance is needed.
    EXPECT_DOUBLE_EQ(a.at<double>(34, 1), double(points[34].y));
    EXPECT_NE(message_of<IndexError>([&] { LandMarkResult bad(std::vector<cv::Point2f>(4)); }).find("needs 5 points"),
              std::string::npos);
}
