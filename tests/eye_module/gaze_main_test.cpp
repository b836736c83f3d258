// The pipeline's settings, the eye-crop geometry, and the stage driver on the published networks (with
// a stand-in for the landmark network, whose weights are not at hand): the whole chain on one frame.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "common/errors.hpp"
#include "eye_module/gaze_main.hpp"
#include "eye_module/gaze_test_networks.hpp"
#include "support/ml_images.hpp"
#include "support/data_root.hpp"
#include "eye_module/face_box.hpp"
#include "support/error_message.hpp"

using namespace vexmoro;
using namespace vexmoro::gaze;
using vexmoro::testing::face_box;
using vexmoro::testing::message_of;

namespace {

// Callers give only the two corner pairs of the eyes, as fractions of the face box. The resize
// fills the other 31 points with the box centre, because a LandMarkResult here is built from all
// 35 points.
LandMarkResult landmarks(std::vector<cv::Point2f> first_four) {
    first_four.resize(35, cv::Point2f(0.5f, 0.5f));
    return LandMarkResult(first_four);
}

// The worked example: face box at (200, 100), 160 x 200; eye corners at these fractions of it.
const std::vector<FaceResult> kFace = {face_box(200, 100, 160, 200)};
// On the face box above, a fraction turns into a pixel as corner plus fraction times extent. The
// first point is 200 + 0.25 * 160 = 240 and 100 + 0.3125 * 200 = 162.5, the second (270, 168.75),
// the third (300, 162.5) and the fourth (330, 165.625). These are the corner pairs of the first
// two cases in the eye box test below, so both tests must change together.
const LandMarkResult kPoints =
    landmarks({{0.25f, 0.3125f}, {0.4375f, 0.34375f}, {0.625f, 0.3125f}, {0.8125f, 0.328125f}});

// Each pixel carries its own column and row, so the first pixel of a crop tells where the crop was
// taken. The values wrap at 256: column 288 reads as 32.
cv::Mat numbered(int rows, int cols) {
    cv::Mat m(rows, cols, CV_8UC3);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) m.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x), uchar(y), 7);
    return m;
}

// The astronaut (512 x 512) scaled by `scale` with her top-left corner at `at`, on a grey 640 x 480 frame.
cv::Mat astronaut_frame(std::vector<cv::Point> at, double scale) {
    cv::Mat rgb = test_images::astronaut_photo(), bgr, sized;
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(128, 128, 128));
    // Without the photograph the result is an empty Mat, which callers have to check before use.
    if (rgb.empty()) return cv::Mat();
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    cv::resize(bgr, sized, {}, scale, scale, cv::INTER_AREA);
    for (const auto& p : at) {
        // The overlap with the frame keeps the copy inside it. The pixels are then taken from the
        // picture's own top-left corner, so the corners in `at` must not be negative: only the
        // right and bottom sides can be cut.
        const cv::Rect r = cv::Rect(p, sized.size()) & cv::Rect(0, 0, 640, 480);
        sized(cv::Rect(0, 0, r.width, r.height)).copyTo(frame(r));
    }
    return frame;
}

}  // namespace

// The data root is set up before the arguments are built, as the expected paths lie inside that
// temporary root.
TEST(GazeArgs, FixedNetworksUnderTheApplicationsDataFolder) {
    vexmoro::testing::ScopedDataRoot root;
    const GazeArgs args;
    const std::string base = root.root() + "/data/ml_models/eye/intel/";
    EXPECT_EQ(args.mode_face_detection, base + "face-detection-retail-0004/FP32/face-detection-retail-0004.xml");
    EXPECT_EQ(args.model_head_position,
              base + "head-pose-estimation-adas-0001/FP32/head-pose-estimation-adas-0001.xml");
    EXPECT_EQ(args.model_landmark_regressor,
              base + "facial-landmarks-35-adas-0002/FP32/facial-landmarks-35-adas-0002.xml");
    EXPECT_EQ(args.model_gaze, base + "gaze-estimation-adas-0002/FP32/gaze-estimation-adas-0002.xml");
    for (const auto* device : {&args.d_fd, &args.d_hp, &args.d_lm, &args.d_gm}) EXPECT_EQ(*device, "CPU");
    EXPECT_EQ(args.t_fd, 0.4f);
    EXPECT_EQ(args.exp_r_fd, 1.15f);
}

// The side is 1.8 times the distance between the corners, cut to a whole number, and the box is
// centred on their midpoint. In the first case the distance is about 30.64, so the side is 55; the
// midpoint (255, 165.625) less half the side gives (227.5, 138.1), stored as (227, 138).
TEST(MouseController, EyeBoxesAreSquaresAroundTheCorners) {
    struct Case {
        cv::Point2f a, b;
        EyeBox box;
    } cases[] = {
        {{240, 162.5f}, {270, 168.75f}, {227, 138, 55, 55}},
        {{300, 162.5f}, {330, 165.625f}, {288, 137, 54, 54}},
        {{100, 50}, {130, 50}, {88, 23, 54, 54}},
        {{10, 10}, {10.5f, 10}, {10, 10, 0, 0}},  // closer than 1/1.8 pixel: no side
    };
    for (const auto& c : cases) EXPECT_EQ(MouseController::createEyeBoundingBox(c.a, c.b), c.box);
    // With a scale of 1.0 the side is the bare distance, 30, and the midpoint (115, 50) less 15
    // gives (100, 35).
    EXPECT_EQ(MouseController::createEyeBoundingBox({100, 50}, {130, 50}, 1.0), (EyeBox{100, 35, 30, 30}));
}

TEST(MouseController, CropsAreViewsOfTheFrameInTheGazeNetworksOrder) {
    const MouseController mouse{GazeArgs()};
    cv::Mat frame = numbered(480, 640);
    cv::Mat ignored(480, 640, CV_8UC3, cv::Scalar(1, 2, 3));
    // The first argument is filled with one colour, so the column and row values checked below can
    // only come from the last argument.
    auto crops = mouse.landmarkPostProcessing(ignored, kPoints, kFace, frame);
    ASSERT_TRUE(crops);
    auto [b, a] = *crops;  // crop B (points 2 and 3) first, then crop A (points 0 and 1)
    EXPECT_EQ(a.size(), cv::Size(55, 55));
    EXPECT_EQ(a.at<cv::Vec3b>(0, 0), cv::Vec3b(227, 138, 7));
    EXPECT_EQ(b.size(), cv::Size(54, 54));
    EXPECT_EQ(b.at<cv::Vec3b>(0, 0), cv::Vec3b(288 % 256, 137, 7));
    a.at<cv::Vec3b>(0, 0) = cv::Vec3b(9, 9, 9);  // a view: writing reaches the frame
    EXPECT_EQ(frame.at<cv::Vec3b>(138, 227), cv::Vec3b(9, 9, 9));
    // Past the right edge: cut at the edge (32 columns of 54).
    const cv::Mat small = numbered(240, 320);
    // Crop B spans columns 288 to 341 and this frame ends at 320, which leaves 32. Its rows, 137
    // to 190, fit, so the height stays 54.
    auto edge = mouse.landmarkPostProcessing(small, kPoints, kFace, small);
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->first.size(), cv::Size(32, 54));
    EXPECT_EQ(message_of<IndexError>([&] { mouse.landmarkPostProcessing(frame, kPoints, {}, frame); }),
              "no face box to place the landmarks in");
}

// One unusable eye box is enough to lose both crops. The first three cases spoil crop A: corners
// at x 0 and 16 give a side of 28 and a left edge of -6, corners at y 0 put the top above the
// frame, and equal corners give no side. The last spoils crop B, whose corners lie at y 580 in a
// frame of 480 rows. A box that starts inside the frame and runs past its edge is cut instead, as
// the test above shows.
TEST(MouseController, EyeBoxesThatCannotGiveACropGiveNoCrops) {
    const MouseController mouse{GazeArgs()};
    const cv::Mat frame = numbered(480, 640);
    struct Case {
        const char* what;
        std::vector<FaceResult> face;
        LandMarkResult points;
    } cases[] = {
        {"left of the frame", {face_box(0, 100, 160, 200)}, landmarks({{0.0f, 0.3f}, {0.1f, 0.3f}, {0.6f, 0.3f},
                                                                       {0.8f, 0.3f}})},
        {"above the frame", {face_box(200, 0, 160, 200)}, landmarks({{0.25f, 0.0f}, {0.4f, 0.0f}, {0.6f, 0.3f},
                                                                      {0.8f, 0.3f}})},
        {"no side", {face_box(200, 100, 160, 200)}, landmarks({{0.25f, 0.3f}, {0.25f, 0.3f}, {0.6f, 0.3f},
                                                                {0.8f, 0.3f}})},
        {"past the bottom", {face_box(200, 400, 160, 200)}, landmarks({{0.25f, 0.3f}, {0.4f, 0.3f}, {0.6f, 0.9f},
                                                                        {0.8f, 0.9f}})},
    };
    for (const auto& c : cases) EXPECT_FALSE(mouse.landmarkPostProcessing(frame, c.points, c.face, frame)) << c.what;
}

TEST(ProcessOnFrame, PreparedFramesShareTheirPixels) {
    const cv::Mat frame = numbered(480, 640);
    const PlanarFrame p = ProcessOnFrame::frame_pre_process(frame);
    EXPECT_EQ(p.shape(), (std::vector<int64_t>{1, 3, 480, 640}));
    // The shape names the channels before the rows, yet the data pointer is still the frame's:
    // nothing has been copied, so a later write to the frame also changes the prepared input.
    EXPECT_EQ(p.images[0].data, frame.data);
    EXPECT_THROW(ProcessOnFrame::frame_pre_process(cv::Mat(480, 640, CV_8UC1)), ValueError);
}

TEST(ProcessOnFrame, AMissingNetworkFailsTheBuild) {
    vexmoro::testing::GazeTestNetworks networks;
    if (!networks.args) GTEST_SKIP() << "the eye networks are not installed";
    GazeArgs args = *networks.args;
    // Only this path is replaced in a copy of working arguments, so the error can name no other
    // network.
    args.model_gaze = "/nonexistent/gaze-estimation-adas-0002.xml";
    EXPECT_EQ(message_of<FileNotFoundError>([&] { ProcessOnFrame driver(args); }),
              "network description not found: /nonexistent/gaze-estimation-adas-0002.xml");
}

// The stages run in the order the driver needs: the face stage leaves its boxes in `rois`, and the
// head and landmark stages work from them on the same frame. The crops and head angles then feed
// the gaze stage.
TEST(ProcessOnFrame, TheWholeChainOnOneFrame) {
    vexmoro::testing::GazeTestNetworks networks;
    if (!networks.args) GTEST_SKIP() << "the eye networks are not installed";
    ProcessOnFrame driver(*networks.args);
    const MouseController mouse(*networks.args);
    // The scale makes the picture 480 pixels square, filling the frame's height from column 80 to
    // 560.
    const cv::Mat frame = astronaut_frame({{80, 0}}, 480.0 / 512);
    ASSERT_FALSE(frame.empty());

    const auto faces = driver.face_detector_process(frame);
    ASSERT_EQ(faces.size(), 1u);
    ASSERT_TRUE(driver.rois);
    EXPECT_EQ(driver.rois->size(), 1u);
    // Her face spans about x 249-334, y 53-167 of the frame; the box is that, widened by 15 %.
    const FaceResult& face = faces[0];
    // The width 85 times 1.15 is about 98, and the centre 291.5 less half of that gives 243.
    // Likewise the height 114 becomes 131 and the top 44.
    EXPECT_NEAR(face.position[0], 243, 8);
    EXPECT_NEAR(face.position[1], 44, 8);
    EXPECT_NEAR(face.size[0], 98, 8);
    EXPECT_NEAR(face.size[1], 131, 8);

    const auto head = driver.head_position_estimator_process(frame);
    ASSERT_TRUE(head);
    EXPECT_LT(std::abs(head->head_position_x), 6);
    EXPECT_LT(std::abs(head->head_position_z), 6);

    const auto points = driver.face_landmark_detector_process(frame);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].points.size(), 35u);
    EXPECT_NEAR(points[0].left_eye_corner_1.x, 0.203, 1e-5);

    const auto crops = mouse.landmarkPostProcessing(frame, points[0], faces, frame);
    ASSERT_TRUE(crops);
    // Crop A around the eye on the left of the image (about (272, 95)), crop B around the other (312, 97).
    const cv::Mat& a = crops->second;
    const cv::Mat& b = crops->first;
    cv::Size size;
    cv::Point at;
    // The crops are views, so OpenCV can tell where each lies in the frame; a copied crop would
    // report (0, 0).
    a.locateROI(size, at);
    EXPECT_NEAR(at.x + a.cols / 2, 272, 6);
    EXPECT_NEAR(at.y + a.rows / 2, 95, 6);
    b.locateROI(size, at);
    EXPECT_NEAR(at.x + b.cols / 2, 312, 6);

    const auto angles = head->angles();
    const OutputMaps gaze = driver.gaze_estimation_process({angles.begin(), angles.end()}, a, b);
    ASSERT_EQ(gaze.size(), 1u);
    const auto& v = gaze[0]->at("gaze_vector");
    EXPECT_EQ(v.shape, (inference::Shape{1, 3}));
    // The length only has to be near 1, as the vector is not required to be normalised; its
    // direction is not checked.
    const double norm = std::sqrt(v.data[0] * v.data[0] + v.data[1] * v.data[1] + v.data[2] * v.data[2]);
    EXPECT_GT(norm, 0.5);
    EXPECT_LT(norm, 1.5);
}

TEST(ProcessOnFrame, OneFacePerFrameAndFramesWithoutFaces) {
    vexmoro::testing::GazeTestNetworks networks;
    if (!networks.args) GTEST_SKIP() << "the eye networks are not installed";
    ProcessOnFrame driver(*networks.args);
    // Head estimation before any face stage is an error, unlike a face stage that found nobody,
    // which leaves `rois` set but empty.
    EXPECT_THROW(driver.head_position_estimator_process(cv::Mat(480, 640, CV_8UC3)), RuntimeError);  // no face stage yet

    // At this scale each picture is 320 pixels square, so the two stand side by side without
    // overlapping.
    const cv::Mat two = astronaut_frame({{0, 80}, {320, 80}}, 0.625);
    ASSERT_FALSE(two.empty());
    ::testing::internal::CaptureStderr();
    const auto faces = driver.face_detector_process(two);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "Too many faces for processing. Will be processed only 1 of 2.\n");
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(driver.rois->size(), 1u);
    EXPECT_TRUE(driver.head_position_estimator_process(two));
    EXPECT_EQ(driver.face_landmark_detector_process(two).size(), 1u);

    const cv::Mat blank(480, 640, CV_8UC3, cv::Scalar(128, 128, 128));
    // The same driver still held a face from the frame before. The blank frame must replace it
    // with an empty list, or the later stages would measure a face that is gone.
    EXPECT_TRUE(driver.face_detector_process(blank).empty());
    EXPECT_TRUE(driver.rois->empty());
    EXPECT_FALSE(driver.head_position_estimator_process(blank));  // no face: no angles, no failure
    EXPECT_TRUE(driver.face_landmark_detector_process(blank).empty());
}
