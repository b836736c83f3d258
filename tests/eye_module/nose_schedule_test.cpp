// The 3D nose's schedule: the network runs on the first face and then on one frame in `interval`,
// beside the caller; in between the newest nose moves with the face box, so a head moving across
// the picture is followed on every frame.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "common/errors.hpp"
#include "eye_module/nose_schedule.hpp"

namespace vexmoro {
namespace {

using namespace std::chrono_literals;

constexpr double kFx = 500;
constexpr float kDepth = 50;  // centimetres: 0.1 cm per pixel at kFx

// A face whose box centre is at `centre`, and the nose a network would place for it: kDepth in front
// of the camera, across the picture as a pinhole camera with kFx sees it (principal point 320, 240).
std::vector<float> true_nose(const cv::Point2f& centre) {
    return {-kDepth, static_cast<float>((centre.x - 320) * kDepth / kFx), static_cast<float>(-(centre.y - 240) * kDepth / kFx)};
}

// Frames that carry their face's centre in their first pixels, so the scripted network can answer
// the true nose of the frame it was given.
cv::Mat frame_with_face_at(const cv::Point2f& centre) {
    cv::Mat frame(4, 4, CV_32FC2, cv::Scalar(0, 0));
    frame.at<cv::Vec2f>(0, 0) = {centre.x, centre.y};
    return frame;
}

// The network, scripted: the true nose of the frame, after `delay`; it counts the runs it finished.
struct ScriptedNetwork {
    std::chrono::milliseconds delay{0};
    std::atomic<int> finished{0};
    std::function<std::vector<float>(const cv::Point2f&)> answer = true_nose;

    NoseSchedule::Estimator estimator() {
        return [this](const cv::Mat& frame) {
            std::this_thread::sleep_for(delay);
            const cv::Vec2f c = frame.at<cv::Vec2f>(0, 0);
            NoseEstimate estimate{answer({c[0], c[1]}), kFx};
            ++finished;
            return estimate;
        };
    }
    // Until every run started has ended and handed its answer over.
    void settle(const NoseSchedule& schedule) const {
        while (finished < schedule.runs()) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(20ms);
    }
};

void expect_nose(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << what << ", axis " << i;
}

TEST(NoseSchedule, AHeadMovingAcrossThePictureIsFollowedOnEveryFrameWhileTheNetworkRunsOnOneInTen) {
    ScriptedNetwork network;
    network.delay = 5ms;
    NoseSchedule schedule(network.estimator(), 10);
    std::vector<int> runs_after;
    for (int i = 0; i < 45; ++i) {
        // Across the picture and down a little: 12 pixels a frame, a head crossing it in under two seconds.
        const cv::Point2f centre(100.0f + 12.0f * i, 200.0f + 2.0f * i);
        expect_nose(schedule.nose(frame_with_face_at(centre), centre), true_nose(centre),
                    "frame " + std::to_string(i));
        runs_after.push_back(schedule.runs());
        network.settle(schedule);
    }
    // Frames 0, 10, 20, 30 and 40 start a run.
    for (int i = 0; i < 45; ++i) EXPECT_EQ(runs_after[i], i / 10 + 1) << "frame " << i;
}

TEST(NoseSchedule, TheFirstFaceWaitsForItsAnswerAndAFaceFoundAgainStartsARunAtOnce) {
    ScriptedNetwork network;
    network.delay = 200ms;
    NoseSchedule schedule(network.estimator(), 10);
    const cv::Point2f at(300, 240), moved(340, 250);
    expect_nose(schedule.nose(frame_with_face_at(at), at), true_nose(at), "the first face");
    EXPECT_EQ(network.finished, 1) << "it waited for the network";
    network.settle(schedule);

    schedule.face_lost();
    // Found again elsewhere: a run starts, and meanwhile the last nose follows the face there.
    expect_nose(schedule.nose(frame_with_face_at(moved), moved), true_nose(moved), "found again");
    EXPECT_EQ(schedule.runs(), 2);
    EXPECT_EQ(network.finished, 1) << "it waited for the network although it had a nose";
}

TEST(NoseSchedule, NobodyFoundIsPublishedUntilTheNextRunAndAFailedRunIsRetried) {
    ScriptedNetwork network;
    bool nobody = true;
    network.answer = [&](const cv::Point2f& centre) { return nobody ? std::vector<float>{} : true_nose(centre); };
    NoseSchedule schedule(network.estimator(), 3);
    const cv::Point2f at(320, 240);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(schedule.nose(frame_with_face_at(at), at).empty()) << "frame " << i;
        network.settle(schedule);
    }
    nobody = false;
    schedule.nose(frame_with_face_at(at), at);  // starts the next run
    network.settle(schedule);
    expect_nose(schedule.nose(frame_with_face_at(at), at), true_nose(at), "found at the next run");

    NoseSchedule failing([](const cv::Mat&) -> NoseEstimate { throw RuntimeError("the network failed"); }, 10);
    for (int i = 0; i < 2; ++i)
        EXPECT_THROW(failing.nose(frame_with_face_at(at), at), RuntimeError) << "attempt " << i;
    EXPECT_EQ(failing.runs(), 2);
    EXPECT_THROW(NoseSchedule(network.estimator(), 0), ValueError);
}

TEST(NoseSchedule, ANoseIsMovedOnlyWithADepthInFrontOfTheCameraAndAFocalLength) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const cv::Point2f from(100, 100), to(110, 80);  // 10 right, 20 up
    struct Case {
        const char* name;
        NoseEstimate estimate;
        std::vector<float> moved;
    };
    const Case cases[] = {
        {"in front", {{-50, 1, 2}, 500}, {-50, 2, 4}},
        {"nobody", {{}, 500}, {}},
        {"behind the camera", {{50, 1, 2}, 500}, {50, 1, 2}},
        {"no depth", {{static_cast<float>(nan), 1, 2}, 500}, {static_cast<float>(nan), 1, 2}},
        {"no focal length", {{-50, 1, 2}, 0}, {-50, 1, 2}},
    };
    for (const auto& c : cases) {
        const std::vector<float> got = follow_face(c.estimate, from, to);
        ASSERT_EQ(got.size(), c.moved.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (std::isnan(c.moved[i])) {
                EXPECT_TRUE(std::isnan(got[i])) << c.name;
            } else {
                EXPECT_FLOAT_EQ(got[i], c.moved[i]) << c.name << ", axis " << i;
            }
        }
    }
}

}  // namespace
}  // namespace vexmoro
