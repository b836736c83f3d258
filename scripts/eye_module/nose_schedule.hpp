#pragma once
// When the eye module runs the 3D pose network, and which nose it publishes in between. One run of
// that network costs several times the rest of an eye frame: run on every frame at a camera's rate
// it keeps more than two cores busy. So it runs on every `interval`-th frame with a face, on a
// thread of its own beside the frame loop, and the frames in between reuse its newest nose. The
// reused nose follows the head from one frame to the next through a pinhole camera of the network's
// focal length: it moves across the picture with the centre of the face's box, and towards or away
// from the camera as the box's height changes (a face twice as high is half as far); the eye module
// hands it the box that follows the face's picture (face_follow.hpp). Every run renews it, and with
// it what the box cannot show: a head turned, the nose's place in the face.
#include <functional>
#include <future>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "common/frame_interval.hpp"
#include "common/ordered_worker.hpp"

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

    // At 30 frames a second the network runs once a second: the face's picture carries the nose in
    // between (across the picture and in depth, within a few millimetres), so the runs only renew
    // what the picture cannot show. Each run is about a third of the eye mode's processor time at
    // one run in fifteen frames.
    static constexpr int kDefaultInterval = 30;

    // `estimate` runs the network on a frame; it runs on the schedule's thread, one run at a time.
    // `interval`: frames from the start of one run to the start of the next, at least 1.
    explicit NoseSchedule(Estimator estimate, int interval = kDefaultInterval);
    // Waits for a run in progress.
    ~NoseSchedule();
    NoseSchedule(const NoseSchedule&) = delete;
    NoseSchedule& operator=(const NoseSchedule&) = delete;

    // The nose for `frame`, in which the face's box is `face_box` (pixels of the frame).
    // Starts a run on the frame when one is due (the first face, the first face after frames without
    // one, and every `interval` frames), takes its answer once it is there, and waits for it only
    // while there is no earlier answer. The frame's pixels must stay as they are while the run reads
    // them. A failed run fails here, and the next frame starts another.
    std::vector<float> nose(const cv::Mat& frame, const cv::Rect2f& face_box);
    // A frame without a face: the next face is looked at afresh.
    void face_lost();

    // Runs started so far.
    int runs() const { return runs_; }

private:
    struct Anchor {
        NoseEstimate estimate;
        cv::Rect2f face_box;
    };
    void start(const cv::Mat& frame, const cv::Rect2f& face_box);
    void take();

    Estimator estimate_;
    FrameInterval interval_;
    int runs_ = 0;
    std::future<NoseEstimate> running_;
    cv::Rect2f running_box_;
    std::optional<Anchor> anchor_;
    // One thread for all runs, so that the runtime's per-thread buffers are made once. Last: it ends
    // before the members its runs read.
    OrderedWorker worker_{"3D nose"};
};

// `estimate`'s nose moved with its face from the box `from` to the box `to` (pixels): its depth
// scaled by the boxes' heights, its place across the picture moved by as many pixels as the box's
// centre and seen at the new depth. Unchanged without a nose, a depth in front of the camera, a
// focal length or two boxes of some height.
std::vector<float> follow_face(const NoseEstimate& estimate, const cv::Rect2f& from, const cv::Rect2f& to);

}  // namespace vexmoro
