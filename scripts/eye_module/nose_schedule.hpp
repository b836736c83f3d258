#pragma once
// When the eye module runs the 3D pose network, and which nose it publishes in between. One run of
// that network costs several times the rest of an eye frame: run on every frame at a camera's rate
// it keeps more than two cores busy. So it runs on every `interval`-th frame with a face, on a
// thread of its own beside the frame loop, and the frames in between reuse its newest nose. The
// reused nose follows the head: it is moved with the face box of the frame, at the depth the network
// gave and through a pinhole camera of the network's focal length, so a head moving across the
// picture is followed from one frame to the next; the depth is renewed by every run.
#include <functional>
#include <future>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

namespace vexmoro {

// What one run of the network gave: the nose as the 3D nose estimator gives it (depth axis X = -z,
// Y to the right, Z upwards, centimetres; empty when it found nobody) and the focal length in pixels
// of the frame with which it placed the nose.
struct NoseEstimate {
    std::vector<float> nose;
    double fx = 0;
};

class NoseSchedule {
public:
    using Estimator = std::function<NoseEstimate(const cv::Mat&)>;

    // At 30 frames a second the network runs three times a second.
    static constexpr int kDefaultInterval = 10;

    // `estimate` runs the network on a frame; it runs on the schedule's thread, one run at a time.
    // `interval`: frames from the start of one run to the start of the next, at least 1.
    explicit NoseSchedule(Estimator estimate, int interval = kDefaultInterval);
    // Waits for a run in progress.
    ~NoseSchedule();
    NoseSchedule(const NoseSchedule&) = delete;
    NoseSchedule& operator=(const NoseSchedule&) = delete;

    // The nose for `frame`, in which the face box's centre is `face_centre` (pixels of the frame).
    // Starts a run on the frame when one is due (the first face, the first face after frames without
    // one, and every `interval` frames), takes its answer once it is there, and waits for it only
    // while there is no earlier answer. The frame's pixels must stay as they are while the run reads
    // them. A failed run fails here, and the next frame starts another.
    std::vector<float> nose(const cv::Mat& frame, const cv::Point2f& face_centre);
    // A frame without a face: the next face is looked at afresh.
    void face_lost();

    // Runs started so far.
    int runs() const { return runs_; }

private:
    struct Anchor {
        NoseEstimate estimate;
        cv::Point2f face_centre;
    };
    void start(const cv::Mat& frame, const cv::Point2f& face_centre);
    void take();

    Estimator estimate_;
    int interval_;
    int since_start_ = 0;
    bool due_ = true;
    int runs_ = 0;
    std::future<NoseEstimate> running_;
    cv::Point2f running_centre_;
    std::optional<Anchor> anchor_;
};

// `estimate`'s nose moved with its face from the box centre `from` to `to` (pixels), parallel to the
// picture at the nose's own depth; unchanged without a nose, a depth in front of the camera or a focal
// length.
std::vector<float> follow_face(const NoseEstimate& estimate, const cv::Point2f& from, const cv::Point2f& to);

}  // namespace vexmoro
