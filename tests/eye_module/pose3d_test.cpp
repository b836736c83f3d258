// The 3D nose estimator on a scripted network: frame scaling and cutting, the focal length, the
// axis change and the console lines.
#include <gtest/gtest.h>

#include <cmath>

#include "eye_module/pose3d/modules/legacy_pose_extractor.hpp"
#include "eye_module/pose3d/pose3d.hpp"

namespace vexmoro {
namespace {

struct ScriptedNetwork : PoseNetwork {
    std::vector<cv::Size> sizes;
    bool person = true;
    PoseNetworkOutputs infer(const cv::Mat& img) override {
        sizes.push_back(img.size());
        PoseNetworkOutputs out{ChannelMaps(57, 16, 16), ChannelMaps(19, 16, 16), ChannelMaps(38, 16, 16)};
        if (!person) return out;
        // Neck, type 2 and type 5 with their limbs; constant features (channel c holds c).
        const int blobs[3][3] = {{1, 4, 4}, {2, 8, 4}, {5, 4, 8}};
        for (const auto& b : blobs) {
            out.heatmaps.at(b[0], b[2], b[1]) = 1.0f;
            out.heatmaps.at(b[0], b[2], b[1] + 1) = 0.6f;
            out.heatmaps.at(b[0], b[2] + 1, b[1]) = 0.6f;
        }
        out.pafs.plane(BODY_PARTS_PAF_IDS[0].first).setTo(1.0f);
        out.pafs.plane(BODY_PARTS_PAF_IDS[1].second).setTo(1.0f);
        for (int c = 0; c < 57; ++c) out.features.plane(c).setTo(static_cast<float>(c) / 57.0f);
        return out;
    }
};

TEST(Pose3d, ScalesCutsAndKeepsTheFirstFocalLength) {
    auto network = std::make_unique<ScriptedNetwork>();
    ScriptedNetwork* net = network.get();
    pose3d estimator(pose_args(), std::move(network));
    EXPECT_EQ(estimator.fx, -1);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(estimator.nose3d(std::nullopt).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[warning] no frame input in nose 3d\n");
    EXPECT_EQ(estimator.fx, -1);

    const std::vector<float> nose = estimator.nose3d(cv::Mat(480, 640, CV_8UC3, cv::Scalar(40, 80, 120)));
    ASSERT_EQ(nose.size(), 3u);
    for (const float v : nose) EXPECT_TRUE(std::isfinite(v));
    // Keypoint 1 of the parsed pose with its axes changed: X = -z, Y = x, Z = -y.
    PoseParsingState state;
    const ParsedPoses parsed = parse_poses(net->infer(cv::Mat(256, 336, CV_8UC3)), 256.0 / 480, 8, 512, state);
    net->sizes.pop_back();
    const float* k1 = parsed.poses_3d.ptr<float>(0) + 4;
    EXPECT_EQ(nose, (std::vector<float>{-k1[2], k1[0], -k1[1]}));
    EXPECT_EQ(estimator.fx, 512.0);
    estimator.nose3d(cv::Mat(720, 1280, CV_8UC3));
    estimator.nose3d(cv::Mat(256, 100, CV_8UC3));
    EXPECT_EQ(estimator.fx, 512.0);
    EXPECT_EQ(net->sizes, (std::vector<cv::Size>{{336, 256}, {448, 256}, {96, 256}}));

    net->person = false;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(estimator.nose3d(cv::Mat(480, 640, CV_8UC3)).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[info] pose 3d process finished, no human detected\n");
}

}  // namespace
}  // namespace vexmoro
