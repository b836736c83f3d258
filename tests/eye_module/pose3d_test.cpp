// The 3D nose estimator on a scripted network: frame scaling and cutting, the focal length, the
// axis change and the console lines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "common/errors.hpp"
#include "eye_module/pose3d/modules/legacy_pose_extractor.hpp"
#include "eye_module/pose3d/pose3d.hpp"
#include "support/error_message.hpp"

namespace vexmoro {
namespace {

// Answers every image with the same 16 x 16 maps of one person, whatever its size or content, and
// records the sizes it was asked for. Tests change the answer through the two fields below.
struct ScriptedNetwork : PoseNetwork {
    std::vector<cv::Size> sizes;
    bool person = true;
    std::function<void(PoseNetworkOutputs&)> spoil = [](PoseNetworkOutputs&) {};
    PoseNetworkOutputs infer(const cv::Mat& img) override {
        sizes.push_back(img.size());
        PoseNetworkOutputs out{ChannelMaps(57, 16, 16), ChannelMaps(19, 16, 16), ChannelMaps(38, 16, 16)};
        if (!person) return out;
        // Neck, type 2 and type 5 with their limbs; constant features (channel c holds c).
        const int blobs[3][3] = {{1, 4, 4}, {2, 8, 4}, {5, 4, 8}};
        // Each blob is channel, x, y, while at() takes channel, row, column, hence b[2] before
        // b[1]. Type 2 thus peaks at row 4, column 8, with 0.6 to its right and below it.
        for (const auto& b : blobs) {
            out.heatmaps.at(b[0], b[2], b[1]) = 1.0f;
            out.heatmaps.at(b[0], b[2], b[1] + 1) = 0.6f;
            out.heatmaps.at(b[0], b[2] + 1, b[1]) = 0.6f;
        }
        // From the neck at (4, 4) the limb to type 2 at (8, 4) runs along x only, and the one to
        // type 5 at (4, 8) along y only, so one channel of each pair is filled.
        out.pafs.plane(BODY_PARTS_PAF_IDS[0].first).setTo(1.0f);
        out.pafs.plane(BODY_PARTS_PAF_IDS[1].second).setTo(1.0f);
        for (int c = 0; c < 57; ++c) out.features.plane(c).setTo(static_cast<float>(c) / 57.0f);
        // Runs last, on the finished maps, so a case can overwrite any value set above.
        spoil(out);
        return out;
    }
};

TEST(Pose3d, ScalesCutsAndKeepsTheFirstFocalLength) {
    auto network = std::make_unique<ScriptedNetwork>();
    // The estimator takes over the network, so this plain pointer is the test's only way to it and
    // holds only while the estimator lives.
    ScriptedNetwork* net = network.get();
    pose3d estimator(pose_args(), std::move(network));
    EXPECT_EQ(estimator.fx, -1);

    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(estimator.nose3d(std::nullopt).empty());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[warning] no frame input in nose 3d\n");
    EXPECT_EQ(estimator.fx, -1);

    const std::vector<float> nose = estimator.nose3d(cv::Mat(480, 640, CV_8UC3, cv::Scalar(40, 80, 120)));
    ASSERT_EQ(nose.size(), 3u);
    for (const float v : nose) EXPECT_TRUE(std::isfinite(v));
    // Keypoint 1 of the parsed pose with its axes changed: X = -z, Y = x, Z = -y.
    PoseParsingState state;
    // Repeats the estimator's steps for the same frame: 480 rows scaled to 256 make 640 columns
    // 341.3, cut down to 336, a multiple of 8.
    const ParsedPoses parsed = parse_poses(net->infer(cv::Mat(256, 336, CV_8UC3)), 256.0 / 480, 8, 512, state);
    // The direct call above was recorded too; dropping it leaves only the estimator's own calls
    // for the check of sizes.
    net->sizes.pop_back();
    // A keypoint takes four floats, x, y, z and confidence, so keypoint 1 starts at index 4.
    const float* k1 = parsed.poses_3d.ptr<float>(0) + 4;
    EXPECT_EQ(nose, (std::vector<float>{-k1[2], k1[0], -k1[1]}));
    EXPECT_EQ(estimator.fx, 512.0);
    estimator.nose3d(cv::Mat(720, 1280, CV_8UC3));
    estimator.nose3d(cv::Mat(256, 100, CV_8UC3));
    EXPECT_EQ(estimator.fx, 512.0);
    // Sizes are width first. 1280 x 256 / 720 = 455.1 is cut to 448, and the last frame, already
    // 256 rows high, goes from 100 columns to 96.
    EXPECT_EQ(net->sizes, (std::vector<cv::Size>{{336, 256}, {448, 256}, {96, 256}}));

    net->person = false;
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(estimator.nose3d(cv::Mat(480, 640, CV_8UC3)).empty());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[info] pose 3d process finished, no human detected\n");
}

// Parsed poses of the given persons: neck confidence, whether placed, and keypoint 1 (x, y, z).
struct Person {
    float neck_confidence;
    bool placed;
    std::array<float, 3> nose;
};

// Builds one row per person, in the order given, with a placed flag at the same index; the two
// lists must stay equally long.
ParsedPoses parsed_persons(const std::vector<Person>& persons) {
    ParsedPoses parsed;
    for (const auto& p : persons) {
        // 76 floats are 19 keypoints of four values. The fill of -1 stays in every keypoint but
        // the first two.
        cv::Mat row(1, 76, CV_32F, cv::Scalar(-1.0f));
        // Index 3 is the confidence of keypoint 0, the neck.
        row.at<float>(0, 3) = p.neck_confidence;
        for (int a = 0; a < 3; ++a) row.at<float>(0, 4 + a) = p.nose[a];
        row.at<float>(0, 7) = 0.9f;
        parsed.poses_3d.push_back(row);
        parsed.placed.push_back(p.placed);
    }
    return parsed;
}

TEST(Pose3d, TheNoseIsTheFirstComputedPlacedAndFinitePersons) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<Person> persons;
        std::vector<float> nose;
    };
    // A nose (x, y, z) comes out as (-z, x, -y), so (10, 20, 30) gives (-30, 10, -20). 0.1f is
    // slightly more than the double 0.1, so a person with exactly that confidence passes a limit
    // that 0.05 does not.
    const std::vector<Case> cases = {
        {"nobody", {}, {}},
        {"axes changed", {{0.9f, true, {10, 20, 30}}}, {-30, 10, -20}},
        {"the first of two", {{0.9f, true, {10, 20, 30}}, {0.9f, true, {1, 2, 3}}}, {-30, 10, -20}},
        {"a neck never seen leaves the 3D pose uncomputed", {{-1.0f, true, {0, 0, 5}}}, {}},
        {"a neck at most 0.1 is passed over", {{0.05f, true, {0, 0, 5}}, {0.9f, true, {1, 2, 3}}}, {-3, 1, -2}},
        {"0.1 as a float is above 0.1", {{0.1f, true, {1, 2, 3}}}, {-3, 1, -2}},
        {"an unplaced first person is passed over", {{0.9f, false, {0, 0, 5}}, {0.9f, true, {1, 2, 3}}}, {-3, 1, -2}},
        {"a NaN nose is passed over", {{0.9f, true, {nan, 0, 5}}}, {}},
        {"an infinite nose is passed over", {{0.9f, true, {0, 0, -inf}}, {0.9f, true, {1, 2, 3}}}, {-3, 1, -2}},
    };
    // Exact comparison works here because the values only change sign and place. When no person
    // qualifies the result is an empty vector.
    for (const auto& c : cases) EXPECT_EQ(first_person_nose(parsed_persons(c.persons)), c.nose) << c.name;
}

TEST(Pose3d, NonFiniteMapsGiveAFiniteNoseOrNone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::function<void(PoseNetworkOutputs&)> spoil;
    };
    // The peaks lie at row 4, column 4 for the neck, row 4, column 8 for type 2 and row 8, column
    // 4 for type 5. The cases hit a peak, its neighbour or a whole plane; the lone peak at (12,
    // 12) is away from all three. Feature planes 3 to 5 are the nose's x, y and z, and plane 0 is
    // the neck's x.
    const std::vector<Case> cases = {
        {"NaN beside the neck peak", [&](PoseNetworkOutputs& o) { o.heatmaps.at(1, 4, 5) = nan; }},
        {"NaN heatmaps", [&](PoseNetworkOutputs& o) { o.heatmaps.plane(2).setTo(nan); }},
        {"an infinite keypoint peak", [&](PoseNetworkOutputs& o) { o.heatmaps.at(2, 4, 8) = inf; }},
        {"an infinite lone peak", [&](PoseNetworkOutputs& o) { o.heatmaps.at(0, 12, 12) = inf; }},
        {"-inf heatmaps", [&](PoseNetworkOutputs& o) { o.heatmaps.plane(5).setTo(-inf); }},
        {"NaN fields", [&](PoseNetworkOutputs& o) { o.pafs.plane(BODY_PARTS_PAF_IDS[0].first).setTo(nan); }},
        {"infinite fields", [&](PoseNetworkOutputs& o) { o.pafs.plane(BODY_PARTS_PAF_IDS[0].first).setTo(inf); }},
        {"NaN nose features", [&](PoseNetworkOutputs& o) { for (int c = 3; c < 6; ++c) o.features.plane(c).setTo(nan); }},
        {"infinite neck features", [&](PoseNetworkOutputs& o) { o.features.plane(0).setTo(inf); }},
        {"features at the float maximum",
         [&](PoseNetworkOutputs& o) { o.features.plane(4).setTo(std::numeric_limits<float>::max()); }},
    };
    // checkRange fails on NaN and on either infinity. An empty matrix passes, since finding nobody
    // is a valid outcome.
    auto all_finite = [](const cv::Mat& m) { return m.empty() || cv::checkRange(m); };
    for (const auto& c : cases) {
        auto network = std::make_unique<ScriptedNetwork>();
        ScriptedNetwork* net = network.get();
        // Has to be set before the first infer; the estimator later gets the same spoiled maps
        // from this same network.
        net->spoil = c.spoil;
        const PoseNetworkOutputs maps = net->infer(cv::Mat(256, 336, CV_8UC3));

        // Extraction and grouping: positions and pose scores.
        ChannelMaps heatmaps(18, maps.heatmaps.rows, maps.heatmaps.cols);
        // Takes the first 18 of the 19 heatmap channels. One copy is enough because the channels
        // lie one after another in data: 18 x 16 x 16 = 4608 values.
        std::copy_n(maps.heatmaps.data.begin(), heatmaps.data.size(), heatmaps.data.begin());
        EXPECT_TRUE(all_finite(extract_poses(heatmaps, maps.pafs, 4))) << c.name;

        // Parsing, in video mode so that the pose scores reach the identity tracking's sort.
        PoseParsingState state;
        const ParsedPoses parsed = parse_poses(maps, 256.0 / 480, 8, 512, state, true);
        EXPECT_TRUE(all_finite(parsed.poses_2d)) << c.name;
        // The state keeps the poses of the parsed frame, so their scores can be checked after the
        // call.
        for (const Pose& pose : state.previous_poses_2d) EXPECT_TRUE(std::isfinite(pose.confidence())) << c.name;

        pose3d estimator(pose_args(), std::move(network));
        ::testing::internal::CaptureStdout();
        const std::vector<float> nose = estimator.nose3d(cv::Mat(480, 640, CV_8UC3));
        ::testing::internal::GetCapturedStdout();
        // An empty nose passes as well; what must not come out is a NaN or an infinity.
        for (const float v : nose) EXPECT_TRUE(std::isfinite(v)) << c.name;
    }
}

TEST(Pose3d, AFrameWithoutRowsOrColumnsIsRefused) {
    auto network = std::make_unique<ScriptedNetwork>();
    ScriptedNetwork* net = network.get();
    pose3d estimator(pose_args(), std::move(network));
    struct Case {
        cv::Mat frame;
        std::string message;
    };
    for (const auto& c : std::vector<Case>{
             {cv::Mat(0, 640, CV_8UC3), "the nose estimator needs a frame with rows and columns; got 0 x 640"},
             {cv::Mat(480, 0, CV_8UC3), "the nose estimator needs a frame with rows and columns; got 480 x 0"},
             {cv::Mat(), "the nose estimator needs a frame with rows and columns; got 0 x 0"}}) {
        EXPECT_EQ(vexmoro::testing::message_of<ValueError>([&] { estimator.nose3d(c.frame); }), c.message);
    }
    // The refusal comes before the network runs and before the focal length is set, so a bad first
    // frame leaves the estimator as it was built.
    EXPECT_TRUE(net->sizes.empty());
    EXPECT_EQ(estimator.fx, -1);
}

}  // namespace
}  // namespace vexmoro
