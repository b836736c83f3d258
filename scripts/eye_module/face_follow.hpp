#pragma once
// Where the eye module's face box is between face detections. The face network is most of the gaze
// chain's cost, and a face seen in one frame is close to where it was in the last: so the detector
// runs on the first frame, every `interval` frames and whenever the follow fails, and the frames in
// between move the last box with the picture of the face. Corners inside the box are followed from
// the last frame to this one (pyramidal optical flow, checked back from this frame to the last), and
// the box moves and scales as most of them agree. The follow fails, and the detector runs at once,
// when too few corners come through the check or their agreement is not a plain move and scale, as
// when the face moves faster than the flow can follow or leaves the picture.
//
// Besides the published box it keeps the face's picture box: the same moves and scales, carried
// across detections instead of snapping to the detector's box, so that it grows and shrinks as the
// face's picture does (a detector's box grows more than the face as the face nears). On a frame the
// face could not be followed onto, it takes the step the detector's box took.
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "common/frame_interval.hpp"

namespace vexmoro {

class FaceFollow {
public:
    // One second at 30 frames a second: a new face, or another face taking the first place, waits
    // at most that long. Fewer than one frame in twenty then runs the face network, so that the
    // frames that do are not what the frame times' 95th percentile measures.
    static constexpr int kDefaultInterval = 30;

    explicit FaceFollow(int interval = kDefaultInterval);

    // Starts a frame (three channels, blue-green-red, or grey): the last box moved with the face
    // onto this frame, or none when this frame is to be detected (the first frame, a frame after one
    // without a face, the interval over, a follow that failed).
    std::optional<cv::Rect2f> follow(const cv::Mat& frame);
    // This frame's detection: the first face's box, or none; the follow starts from it.
    void detected(const std::optional<cv::Rect2f>& box);

    // The face's picture box in this frame (see above); none without a face.
    std::optional<cv::Rect2f> picture_box() const { return picture_; }
    // Detections so far (tests and benchmarks).
    long detections() const { return detections_; }

private:
    // The move and scale from the last frame to this one, or none when the corners do not agree.
    std::optional<cv::Matx23d> motion();
    void build_pyramid();
    // This frame becomes the one the next frame is followed from.
    void keep_frame();
    // Picks the corners to follow inside `box` of this frame.
    void seed(const cv::Rect2f& box);

    FrameInterval interval_;
    long detections_ = 0;
    cv::Mat grey_full_, grey_;          // this frame, and at the size the flow runs on
    std::vector<cv::Mat> pyramid_;      // this frame's, once built
    std::vector<cv::Mat> last_pyramid_; // the last frame's with a face
    std::vector<cv::Point2f> corners_;  // in the last frame with a face
    std::optional<cv::Rect2f> box_, picture_;
    // This frame's box moved from the last, when it could be, and that move.
    std::optional<cv::Rect2f> followed_;
    cv::Matx23d motion_;
    cv::Size last_size_;  // of the last frame with a face, at the flow's size
};

// `box` moved by the move and scale `m` (x' = m * (x, y, 1)), about the box's centre.
cv::Rect2f moved_box(const cv::Rect2f& box, const cv::Matx23d& m);

}  // namespace vexmoro
