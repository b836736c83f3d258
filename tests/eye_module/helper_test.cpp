// Crop and resize helpers: boxes at every edge of the frame, and the fit to a network's input shape.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "common/errors.hpp"
#include "eye_module/utils/helper.hpp"
#include "eye_module/face_box.hpp"
#include "support/error_message.hpp"

using namespace vexmoro;
using namespace vexmoro::gaze;
using vexmoro::testing::face_box;
using vexmoro::testing::message_of;

namespace {

// A 40 x 30 frame whose pixel (x, y) holds (x, y, x + y).
PlanarFrame numbered_frame() {
    // Rows come before columns in both the constructor and at(), so the frame is 40 wide and 30
    // high. The largest sum is 39 + 29 = 68, which fits a uchar, so no value wraps and each pixel
    // tells its own position.
    cv::Mat image(30, 40, CV_8UC3);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) image.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x), uchar(y), uchar(x + y));
    return PlanarFrame{{image}, true};
}

}  // namespace

TEST(CutRoi, TruncatesAndClampsTheCornersToTheFrame) {
    // A crop's shape reads batch, channels, rows, columns. In each case x0 and y0 name the frame
    // pixel expected at the crop's top left corner.
    const PlanarFrame frame = numbered_frame();
    struct Case {
        const char* what;
        FaceResult roi;
        int x0, y0, cols, rows;
    } cases[] = {
        {"fractional box", face_box(10.7f, 20.2f, 5.6f, 5.6f), 10, 20, 6, 5},
        {"past the right and bottom edges", face_box(35, 25, 20, 20), 35, 25, 5, 5},
        {"left of and above the frame", face_box(-5.5f, -3, 10, 10), 0, 0, 4, 7},
        {"the whole frame and more", face_box(-10, -10, 100, 100), 0, 0, 40, 30},
        {"wholly right of the frame", face_box(45, 5, 10, 10), 40, 5, 0, 10},
        {"wholly below the frame", face_box(5, 31, 10, 10), 5, 30, 10, 0},
        {"no width", face_box(12, 5, 0.5f, 10), 12, 5, 0, 10},
    };
    // Both corners are truncated, not the size: 10.7 + 5.6 = 16.3 ends at 16, so the fractional
    // box is 16 - 10 = 6 columns wide, while 20.2 + 5.6 = 25.8 ends at 25 and gives 5 rows. A box
    // half a pixel wide runs from 12 to 12.5 and keeps no column.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PlanarFrame crop = cut_roi(frame, c.roi);
        EXPECT_EQ(crop.shape(), (std::vector<int64_t>{1, 3, c.rows, c.cols}));
        // An empty crop still has its shape checked above, but holds no pixel to read.
        if (!crop.has_pixels()) continue;
        EXPECT_EQ(crop.images[0].at<cv::Vec3b>(0, 0), frame.images[0].at<cv::Vec3b>(c.y0, c.x0));
        EXPECT_EQ(crop.images[0].at<cv::Vec3b>(c.rows - 1, c.cols - 1),
                  frame.images[0].at<cv::Vec3b>(c.y0 + c.rows - 1, c.x0 + c.cols - 1));
    }
    // A copy: later changes to the frame do not reach it.
    PlanarFrame changing = numbered_frame();
    const PlanarFrame crop = cut_roi(changing, face_box(1, 1, 3, 3));
    changing.images[0].setTo(cv::Scalar(200, 200, 200));
    EXPECT_EQ(crop.images[0].at<cv::Vec3b>(0, 0), cv::Vec3b(1, 1, 2));
}

TEST(CutRois, OneCropPerBoxInOrder) {
    const PlanarFrame frame = numbered_frame();
    EXPECT_TRUE(cut_rois(frame, {}).empty());
    const auto crops = cut_rois(frame, {face_box(0, 0, 2, 2), face_box(30, 20, 5, 4)});
    ASSERT_EQ(crops.size(), 2u);
    EXPECT_EQ(crops[1].shape(), (std::vector<int64_t>{1, 3, 4, 5}));
    EXPECT_EQ(crops[1].images[0].at<cv::Vec3b>(0, 0), cv::Vec3b(30, 20, 50));
}

TEST(ResizeInput, FitsTheNetworksInputShape) {
    const PlanarFrame frame = numbered_frame();
    // Same rows and columns: the same pixels under the target shape, nothing copied.
    const PlanarFrame same = resize_input(frame, {1, 3, 30, 40});
    // Equal data pointers mean the result shares the frame's buffer, so a later write to one shows
    // in the other.
    EXPECT_EQ(same.images[0].data, frame.images[0].data);
    // Other sizes: OpenCV's bilinear resize to (width, height).
    const PlanarFrame sized = resize_input(frame, {1, 3, 60, 60});
    EXPECT_EQ(sized.shape(), (std::vector<int64_t>{1, 3, 60, 60}));
    cv::Mat want;
    cv::resize(frame.images[0], want, cv::Size(60, 60), 0, 0, cv::INTER_LINEAR);
    // The infinity norm is the largest difference in any channel, so 0 asks for identical pixels.
    EXPECT_EQ(cv::norm(sized.images[0], want, cv::NORM_INF), 0);
}

TEST(ResizeInput, RefusesFramesThatDoNotFit) {
    const PlanarFrame frame = numbered_frame();
    // The flag says whether the frame counts a batch dimension; without it the same image has
    // three dimensions.
    const PlanarFrame unbatched{frame.images, false};
    EXPECT_EQ(message_of<AssertionError>([&] { resize_input(unbatched, {1, 3, 60, 60}); }),
              "Expected a frame with 4 dimensions, but got 3");
    const PlanarFrame two{{frame.images[0], frame.images[0]}, true};
    EXPECT_EQ(message_of<AssertionError>([&] { resize_input(two, {1, 3, 60, 60}); }), "Only batch size 1 is supported");
    // The size in the message is 3 x 60 x 60 = 10800, that of the resized image and not the
    // frame's 3600, so the resize comes before the channel check.
    EXPECT_EQ(message_of<ValueError>([&] { resize_input(frame, {1, 1, 60, 60}); }),
              "cannot reshape array of size 10800 into shape (1, 1, 60, 60)");
    // The box starts at column 50 of a frame with 40, so the crop has no columns.
    const PlanarFrame empty = cut_roi(frame, face_box(50, 0, 5, 5));
    EXPECT_NE(message_of<ValueError>([&] { resize_input(empty, {1, 3, 60, 60}); }).find("without pixels"),
              std::string::npos);
    // Three channels split into three batch entries of one channel each, as a reshape would.
    const PlanarFrame split = resize_input(frame, {3, 1, 30, 40});
    EXPECT_EQ(split.shape(), (std::vector<int64_t>{3, 1, 30, 40}));
    // Entry 2 is the third channel, which holds x + y: row 2, column 3 gives 5.
    EXPECT_EQ(split.images[2].at<uchar>(2, 3), 5);
}
