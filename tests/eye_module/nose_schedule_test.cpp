// The 3D nose's schedule: the network runs on the first face and then on one frame in `interval`,
// beside the caller; in between the newest nose moves with the face box, so a head moving across
// the picture or leaning towards it is followed on every frame.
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
constexpr float kDepth = 50;        // centimetres, for a face box kHeight pixels high: 0.1 cm per pixel
constexpr float kHeight = 100;

// The box of a face centred at `centre`, `height` pixels high.
cv::Rect2f face_box(const cv::Point2f& centre, float height = kHeight) {
    return {centre.x - height / 2, centre.y - height / 2, height, height};
}

// The nose a network would place for a face box: as far as its height says, across the picture as a
// pinhole camera with kFx sees it (principal point 320, 240).
std::vector<float> true_nose(const cv::Rect2f& box) {
    const double depth = kDepth * kHeight / box.height;
    const double x = box.x + box.width / 2, y = box.y + box.height / 2;
    return {static_cast<float>(-depth), static_cast<float>((x - 320) * depth / kFx),
            static_cast<float>(-(y - 240) * depth / kFx)};
}

// Frames that carry their face's box in their first pixel, so the scripted network can answer the
// true nose of the frame it was given.
cv::Mat frame_with(const cv::Rect2f& box) {
    cv::Mat frame(4, 4, CV_32FC4, cv::Scalar(0, 0, 0, 0));
    frame.at<cv::Vec4f>(0, 0) = {box.x, box.y, box.width, box.height};
    return frame;
}

// The network, scripted: the true nose of the frame, after `delay`; it counts the runs it finished.
struct ScriptedNetwork {
    std::chrono::milliseconds delay{0};
    std::atomic<int> finished{0};
    std::function<std::vector<float>(const cv::Rect2f&)> answer = true_nose;

    NoseSchedule::Estimator estimator() {
        return [this](const cv::Mat& frame) {
            std::this_thread::sleep_for(delay);
            const cv::Vec4f b = frame.at<cv::Vec4f>(0, 0);
            NoseEstimate estimate{answer({b[0], b[1], b[2], b[3]}), kFx};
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

TEST(NoseSchedule, AHeadMovingAcrossThePictureAndLeaningInIsFollowedOnEveryFrameWhileTheNetworkRunsOnOneInTen) {
    ScriptedNetwork network;
    network.delay = 5ms;
    NoseSchedule schedule(network.estimator(), 10);
    std::vector<int> runs_after;
    for (int i = 0; i < 45; ++i) {
        // Across the picture and down a little: 12 pixels a frame, a head crossing it in under two
        // seconds; and coming closer, from 50 to 31 cm.
        const cv::Rect2f box = face_box({100.0f + 12.0f * i, 200.0f + 2.0f * i}, kHeight + 1.4f * i);
        expect_nose(schedule.nose(frame_with(box), box), true_nose(box), "frame " + std::to_string(i));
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
    const cv::Rect2f at = face_box({300, 240}), moved = face_box({340, 250}, 90);
    expect_nose(schedule.nose(frame_with(at), at), true_nose(at), "the first face");
    EXPECT_EQ(network.finished, 1) << "it waited for the network";
    network.settle(schedule);

    schedule.face_lost();
    // Found again elsewhere: a run starts, and meanwhile the last nose follows the face there.
    expect_nose(schedule.nose(frame_with(moved), moved), true_nose(moved), "found again");
    EXPECT_EQ(schedule.runs(), 2);
    EXPECT_EQ(network.finished, 1) << "it waited for the network although it had a nose";
}

TEST(NoseSchedule, NobodyFoundIsPublishedUntilTheNextRunAndAFailedRunIsRetried) {
    ScriptedNetwork network;
    bool nobody = true;
    network.answer = [&](const cv::Rect2f& box) { return nobody ? std::vector<float>{} : true_nose(box); };
    NoseSchedule schedule(network.estimator(), 3);
    const cv::Rect2f at = face_box({320, 240});
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(schedule.nose(frame_with(at), at).empty()) << "frame " << i;
        network.settle(schedule);
    }
    nobody = false;
    schedule.nose(frame_with(at), at);  // starts the next run
    network.settle(schedule);
    expect_nose(schedule.nose(frame_with(at), at), true_nose(at), "found at the next run");

    NoseSchedule failing([](const cv::Mat&) -> NoseEstimate { throw RuntimeError("the network failed"); }, 10);
    for (int i = 0; i < 2; ++i)
        EXPECT_THROW(failing.nose(frame_with(at), at), RuntimeError) << "attempt " << i;
    EXPECT_EQ(failing.runs(), 2);
    EXPECT_THROW(NoseSchedule(network.estimator(), 0), ValueError);
}

TEST(NoseSchedule, ANoseIsMovedOnlyWithADepthInFrontOfTheCameraAFocalLengthAndBoxesOfSomeHeight) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 10 right, 20 up; and 10 pixels right of the optical axis, 20 above it at 50 cm (1 and 2 cm).
    const cv::Rect2f from = face_box({100, 100}), to = face_box({110, 80});
    struct Case {
        const char* name;
        NoseEstimate estimate;
        cv::Rect2f from, to;
        std::vector<float> moved;
    };
    const Case cases[] = {
        {"in front", {{-50, 1, 2}, 500}, from, to, {-50, 2, 4}},
        // Twice as high: half as far, and the same pixels off the axis are half as many centimetres.
        {"leaning in", {{-50, 1, 2}, 500}, from, face_box({100, 100}, 2 * kHeight), {-25, 0.5f, 1}},
        {"nobody", {{}, 500}, from, to, {}},
        {"behind the camera", {{50, 1, 2}, 500}, from, to, {50, 1, 2}},
        {"no depth", {{static_cast<float>(nan), 1, 2}, 500}, from, to, {static_cast<float>(nan), 1, 2}},
        {"no focal length", {{-50, 1, 2}, 0}, from, to, {-50, 1, 2}},
        {"a box without height", {{-50, 1, 2}, 500}, from, face_box({110, 80}, 0), {-50, 1, 2}},
    };
    for (const auto& c : cases) {
        const std::vector<float> got = follow_face(c.estimate, c.from, c.to);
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
