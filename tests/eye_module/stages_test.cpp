// The four network wrappers on scripted networks: which input reaches the network in what form, and
// which records come back for a table of network outputs.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "common/errors.hpp"
#include "eye_module/core/face_detector.hpp"
#include "eye_module/core/gaze_Estimator.hpp"
#include "eye_module/core/headPos_Estimator.hpp"
#include "eye_module/core/landmarks_detector.hpp"
#include "support/scripted_network.hpp"
#include "eye_module/face_box.hpp"
#include "support/error_message.hpp"

using namespace vexmoro;
using namespace vexmoro::gaze;
using inference::DataInfo;
using inference::Tensor;
using vexmoro::testing::face_box;
using vexmoro::testing::message_of;
using vexmoro::testing::ScriptedNetwork;

namespace {

using Rows = std::vector<std::vector<float>>;

// Builds a network that ignores its input and gives the same rows under each output name, as a 1 x
// 1 x N x 7 table. Rows and names are captured by value because the callback runs after this
// function has returned.
std::shared_ptr<ScriptedNetwork> detector_answering(const Rows& rows, std::vector<std::string> outputs = {"detection_out"}) {
    std::vector<DataInfo> out;
    for (const auto& name : outputs) out.push_back({name, {1, 1, int64_t(rows.size()), 7}});
    return std::make_shared<ScriptedNetwork>(std::vector<DataInfo>{{"data", {1, 3, 300, 300}}}, out,
                                             [rows, outputs](const InputMap&) {
                                                 Tensor t{{1, 1, int64_t(rows.size()), 7}, {}};
                                                 // The rows are laid end to end, so row i starts at
                                                 // value 7 * i.
                                                 for (const auto& r : rows) t.data.insert(t.data.end(), r.begin(), r.end());
                                                 OutputMap m;
                                                 for (const auto& name : outputs) m[name] = t;
                                                 // With two or more outputs, the second is
                                                 // overwritten with 0.99 throughout. A detector that
                                                 // read it by mistake would find scores above its
                                                 // threshold and return records.
                                                 if (outputs.size() > 1) m[outputs[1]].data.assign(t.data.size(), 0.99f);
                                                 return m;
                                             });
}

PlanarFrame frame_of(int width, int height, cv::Scalar colour = {10, 20, 30}) {
    // cv::Mat takes rows before columns, so the height comes first here although the parameters
    // name the width first.
    return PlanarFrame{{cv::Mat(height, width, CV_8UC3, colour)}, true};
}

// Runs one complete request. clear() comes first so that the records belong to this frame and not
// to outputs kept from an earlier call; the same frame is passed again at the end because the
// boxes are scaled to its size.
std::vector<FaceResult> proposals(FaceDetector& d, const PlanarFrame& frame) {
    d.clear();
    d.start_async(frame);
    return d.get_roi_proposals(frame);
}

// Answers angles made from the input: yaw is its first value (the top-left blue), pitch 2, roll 3.
std::shared_ptr<ScriptedNetwork> head_pose_network() {
    return std::make_shared<ScriptedNetwork>(
        std::vector<DataInfo>{{"data", {1, 3, 60, 60}}},
        std::vector<DataInfo>{{"angle_p_fc", {1, 1}}, {"angle_r_fc", {1, 1}}, {"angle_y_fc", {1, 1}}},
        [](const InputMap& in) {
            // Taking one angle from the pixels lets a test tell which face was cropped: 50 or 90
            // in the frame below. Fixed answers would look the same for both faces.
            return OutputMap{{"angle_y_fc", {{1, 1}, {in.at("data").data[0]}}},
                             {"angle_p_fc", {{1, 1}, {2}}},
                             {"angle_r_fc", {{1, 1}, {3}}}};
        });
}

// A frame with a 60 x 60 face of blue 50 at (0, 0) and one of blue 90 at (100, 0).
PlanarFrame two_face_frame() {
    PlanarFrame frame = frame_of(200, 100, {0, 0, 0});
    // A cv::Mat taken through a rectangle shares the pixels of the whole image, so setTo() paints
    // into the frame itself. Both faces are 60 x 60 like the network input, which keeps resizing
    // out of the values.
    frame.images[0](cv::Rect(0, 0, 60, 60)).setTo(cv::Scalar(50, 1, 2));
    frame.images[0](cv::Rect(100, 0, 60, 60)).setTo(cv::Scalar(90, 1, 2));
    return frame;
}

}  // namespace

// Rows are taken from the front until one scores below the threshold. In the second case 0.95 is
// kept, 0.3 ends the scan, and the 0.9 after it is not reached, giving one record. A score equal
// to the threshold counts as a face, and a table without a low row simply ends at its last row.
TEST(FaceDetector, RecordsForATableOfDetectionRows) {
    struct Case {
        const char* what;
        float threshold;
        Rows rows;
        size_t records;
    } cases[] = {
        {"first row below the threshold", 0.4f, {{0, 1, 0.39f, 0.1f, 0.1f, 0.2f, 0.2f}, {0, 1, 0.99f, 0, 0, 1, 1}}, 0},
        {"the scan stops at the first low row", 0.4f,
         {{0, 1, 0.95f, 0.1f, 0.1f, 0.2f, 0.2f}, {0, 1, 0.3f, 0, 0, 1, 1}, {0, 1, 0.9f, 0, 0, 1, 1}}, 1},
        {"a score equal to the threshold", 0.5f, {{0, 1, 0.5f, 0.1f, 0.1f, 0.2f, 0.2f}}, 1},
        {"two faces in row order", 0.4f,
         {{0, 1, 0.9f, 0.1f, 0.1f, 0.2f, 0.2f}, {0, 1, 0.8f, 0.5f, 0.5f, 0.6f, 0.6f}, {-1, 0, 0, 0, 0, 0, 0}}, 2},
        {"any image id and label", 0.4f, {{-1, 7, 0.6f, 0.1f, 0.1f, 0.2f, 0.2f}, {0, 0, 0, 0, 0, 0, 0}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FaceDetector d(detector_answering(c.rows), c.threshold, 1.15f);
        d.deploy();
        const auto records = proposals(d, frame_of(640, 480));
        // This has to stop the test on a mismatch, because the loop below uses the record index to
        // read the table.
        ASSERT_EQ(records.size(), c.records);
        // Since the scan takes an unbroken run from the top, record i must carry the score of row
        // i, copied without change.
        for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].confidence, c.rows[i][2]);
    }
}

TEST(FaceDetector, BoxesAreInPixelsOfTheFrameWhateverTheInputSize) {
    // The box is the "inside" case of the FaceResult stages. Measured against the 300 x 300 input,
    // its left edge would start from 0.25 * 300 = 75 instead of 0.25 * 640 = 160. The second row
    // scores 0 and ends the scan.
    auto net = detector_answering({{0, 1, 0.9f, 0.25f, 0.2f, 0.75f, 0.8f}, {0, 1, 0, 0, 0, 0, 0}});
    FaceDetector d(net, 0.4f, 1.15f);
    d.deploy();
    const PlanarFrame frame = frame_of(640, 480);
    const auto records = proposals(d, frame);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NEAR(records[0].position[0], 136, 1e-3);
    EXPECT_NEAR(records[0].position[1], 74.4, 1e-3);
    EXPECT_NEAR(records[0].size[0], 368, 1e-3);
    EXPECT_NEAR(records[0].size[1], 331.2, 1e-3);
    // The network got the frame resized to its input, values unscaled.
    const Tensor input = net->seen().at(0).at("data");
    EXPECT_EQ(input.shape, (inference::Shape{1, 3, 300, 300}));
    EXPECT_EQ(input.data[0], 10);
    // The input is stored plane by plane, so value 300 * 300 is the first of the second channel,
    // the green 20 of the frame colour.
    EXPECT_EQ(input.data[300 * 300], 20);
    // Asked again without a new request: equal boxes from the kept outputs.
    const auto again = d.get_roi_proposals(frame);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].position, records[0].position);
    // Still one recorded input, so the second reading did not run the network again.
    EXPECT_EQ(net->seen().size(), 1u);
}

TEST(FaceDetector, DefaultsFirstOutputAndMisuse) {
    auto net = detector_answering({{0, 1, 0.45f, 0.1f, 0.1f, 0.2f, 0.2f}}, {"boxes", "scores"});
    FaceDetector d(net);
    EXPECT_EQ(d.confidence_threshold, 0.5f);
    EXPECT_EQ(d.roi_scale_factor, 1.15f);
    EXPECT_EQ(d.input_blob, "data");
    EXPECT_EQ(d.output_blob, "boxes");  // the second output's rows all score 0.99 and are never read
    EXPECT_EQ(d.input_shape, (std::vector<int64_t>{1, 3, 300, 300}));
    d.deploy();
    // The single row scores 0.45, under the default threshold of 0.5, so the right output gives no
    // record.
    EXPECT_TRUE(proposals(d, frame_of(300, 300)).empty());
    // After clear() there is no request to read, and that is an error rather than an empty list. A
    // caller can so tell "no face found" from "nothing was asked".
    d.clear();
    EXPECT_NE(message_of<IndexError>([&] { d.get_roi_proposals(frame_of(300, 300)); }).find("no face detection request"),
              std::string::npos);
    // The default output is picked during construction, so a network without outputs fails there
    // and not at the first frame.
    auto no_output = std::make_shared<ScriptedNetwork>(std::vector<DataInfo>{{"data", {1, 3, 300, 300}}},
                                                       std::vector<DataInfo>{}, [](const InputMap&) { return OutputMap{}; });
    EXPECT_THROW(FaceDetector bad(no_output), IndexError);
}

TEST(HeadPosEstimator, AnglesOfTheFirstFaceWithPixels) {
    auto net = head_pose_network();
    HeadPosEstimator h(net);
    h.deploy();
    const PlanarFrame frame = two_face_frame();
    // Each call is a full cycle of clear, start and read, so a result cannot come from the
    // previous call's boxes.
    auto angles = [&](const std::vector<FaceResult>& rois) {
        h.clear();
        h.start_async(frame, rois);
        return h.get_head_position();
    };
    const auto one = angles({face_box(0, 0, 60, 60)});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->angles(), (std::array<float, 3>{50, 2, 3}));
    // A crop of the input's size goes in unresized: the network sees exactly its pixels.
    const Tensor seen = net->seen().back().at("data");
    EXPECT_EQ(seen.data[0], 50);
    EXPECT_EQ(seen.data[60 * 60], 1);
    // The last value of the input: two whole planes of 3600, then row 59 and column 59, index
    // 10799 of 10800. It checks that the crop reaches its lower right corner in the third channel.
    EXPECT_EQ(seen.data[2 * 60 * 60 + 59 * 60 + 59], 2);
    // Two faces, one request: only the first face's angles.
    EXPECT_EQ(angles({face_box(100, 0, 60, 60), face_box(0, 0, 60, 60)})->head_position_x, 90);
    EXPECT_EQ(h.get_head_position()->head_position_x, 90);  // again from the kept outputs
    // Counted before the calls without usable faces, so that any network run they caused would
    // raise the number.
    const size_t runs = net->seen().size();
    // No face, or a face box without pixels of the frame: no angles, and no network run.
    EXPECT_FALSE(angles({}));
    // The frame is 200 pixels wide, so its last column is 199 and a box starting at x = 200 covers
    // none of it. The next box lies inside the frame but has width 0.
    EXPECT_FALSE(angles({face_box(200, 0, 60, 60)}));
    EXPECT_FALSE(angles({face_box(10, 10, 0, 50)}));
    EXPECT_EQ(net->seen().size(), runs);
}

TEST(LandmarksDetector, PairsTheFirstOutputIntoPoints) {
    auto landmarks = [](int values) {
        return std::make_shared<ScriptedNetwork>(
            std::vector<DataInfo>{{"data", {1, 3, 60, 60}}}, std::vector<DataInfo>{{"align_fc3", {1, values}}},
            [values](const InputMap& in) {
                Tensor t{{1, values}, {}};
                // Value i is i / 100 plus the top-left blue of the crop. Point 1 is made of values
                // 2 and 3, so on the first face it is (50.02, 50.03); a crop of the second face
                // would give about 90.
                for (int i = 0; i < values; ++i) t.data.push_back(float(i) / 100 + in.at("data").data[0]);
                return OutputMap{{"align_fc3", t}};
            });
    };
    const PlanarFrame frame = two_face_frame();
    struct Case {
        int values;
        size_t points;
    } cases[] = {{70, 35}, {10, 5}};
    // Ten values make five points, the fewest a LandMarkResult accepts; 70 values make 35.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        LandmarksDetector d(landmarks(c.values));
        d.deploy();
        d.start_async(frame, {face_box(0, 0, 60, 60), face_box(100, 0, 60, 60)});
        const auto records = d.get_landmarks();
        ASSERT_EQ(records.size(), 1u);  // one request: the first face
        ASSERT_EQ(records[0].points.size(), c.points);
        EXPECT_FLOAT_EQ(records[0][1].x, 50.02f);
        EXPECT_FLOAT_EQ(records[0][1].y, 50.03f);
        EXPECT_EQ(d.get_landmarks()[0].points, records[0].points);  // again from the kept outputs
        // A start without faces must replace the earlier result even with no clear() in between,
        // otherwise the last face's points would be reported for a frame that has none.
        d.start_async(frame, {});
        EXPECT_TRUE(d.get_landmarks().empty());
    }
    // Nine values leave a ninth x without a y. The error comes when the points are read, not when
    // the request is started.
    LandmarksDetector odd(landmarks(9));
    odd.deploy();
    odd.start_async(frame, {face_box(0, 0, 60, 60)});
    EXPECT_NE(message_of<ValueError>([&] { odd.get_landmarks(); }).find("do not pair into points"), std::string::npos);
}

TEST(GazeEstimator, BuildsTheThreeInputsFromAnglesAndEyeCrops) {
    // Answers (top-left of the left eye, top-left of the right eye, first angle).
    auto net = std::make_shared<ScriptedNetwork>(
        std::vector<DataInfo>{{"head_pose_angles", {1, 3}}, {"left_eye_image", {1, 3, 60, 60}},
                              {"right_eye_image", {1, 3, 60, 60}}},
        std::vector<DataInfo>{{"gaze_vector", {1, 3}}}, [](const InputMap& in) {
            return OutputMap{{"gaze_vector",
                              {{1, 3},
                               {in.at("left_eye_image").data[0], in.at("right_eye_image").data[0],
                                in.at("head_pose_angles").data[0]}}}};
        });
    GazeEstimator g(net);
    g.deploy();
    // Neither crop has the input's size, so both are resized. Each has a single colour, which
    // resizing leaves as it is, so the expected values stay exact.
    const cv::Mat a(25, 40, CV_8UC3, cv::Scalar(11, 12, 13)), b(90, 70, CV_8UC3, cv::Scalar(21, 22, 23));
    g.start_async({-5, 10, 2}, a, b);  // right eye first
    const OutputMaps out = g.get_gaze_vector();
    ASSERT_EQ(out.size(), 1u);
    // The network answers left eye first while start_async() takes the right eye first: b, passed
    // second, gives 21 and a gives 11. Exchanged crops would give 11, 21.
    EXPECT_EQ(out[0]->at("gaze_vector").data, (std::vector<float>{21, 11, -5}));
    const InputMap seen = net->seen().back();
    EXPECT_EQ(seen.at("right_eye_image").shape, (inference::Shape{1, 3, 60, 60}));
    EXPECT_EQ(seen.at("left_eye_image").data[60 * 60], 22);  // channels first
    EXPECT_EQ(seen.at("head_pose_angles").data, (std::vector<float>{-5, 10, 2}));
    EXPECT_EQ(g.get_gaze_vector()[0], out[0]);  // again: the same list

    // The eyes exchanged; resized by area averaging.
    cv::Mat striped(30, 30, CV_8UC3, cv::Scalar(0, 0, 0));
    // The left half of the crop is bright and the right half black. This sharp edge makes the
    // choice of interpolation visible, which a crop of one colour could not do.
    striped(cv::Rect(0, 0, 15, 30)).setTo(cv::Scalar(200, 100, 50));
    // No clear() is needed here: reading the previous result has ended that request, so this start
    // is run.
    g.start_async({1, 2, 3}, b, striped);
    EXPECT_EQ(g.get_gaze_vector()[0]->at("gaze_vector").data, (std::vector<float>{200, 21, 1}));
    cv::Mat want;
    cv::resize(striped, want, cv::Size(60, 60), 0, 0, cv::INTER_AREA);
    const Tensor left = net->seen().back().at("left_eye_image");
    // The first 60 values are the top row of the blue plane, compared pixel by pixel with the same
    // resize done by OpenCV.
    for (int x = 0; x < 60; ++x) EXPECT_EQ(left.data[size_t(x)], want.at<cv::Vec3b>(0, x)[0]) << x;

    // Two starts before one wait: the first is run, the second dropped.
    g.start_async({7, 0, 0}, a, b);
    g.start_async({8, 0, 0}, a, b);
    const OutputMaps first = g.get_gaze_vector();
    ASSERT_EQ(first.size(), 1u);
    // The third value repeats the first angle, so 7 identifies the first of the two starts.
    EXPECT_EQ(first[0]->at("gaze_vector").data[2], 7);

    // A crop without pixels: no network run and no result, not the previous frame's.
    const size_t runs = net->seen().size();
    // An empty crop must not bring back an earlier answer, neither the 7 just read nor the dropped
    // 8.
    g.start_async({1, 2, 3}, cv::Mat(), b);
    EXPECT_TRUE(g.get_gaze_vector().empty());
    EXPECT_EQ(net->seen().size(), runs);
}
