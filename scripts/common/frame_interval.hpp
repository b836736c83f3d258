#pragma once
// "Run this every N frames": the frames counted since a costly step (a full face detection, a
// palm search, a 3D pose run) last ran. The step is due once the interval has passed; a caller
// with a reason of its own to run it sooner (nothing tracked, a face lost) runs it anyway, and
// the interval starts again from there.
#include <algorithm>

namespace vexmoro {

class FrameInterval {
public:
    // `frames`: from one run of the step to the next, at least 1.
    explicit FrameInterval(int frames) : frames_(std::max(1, frames)) {}

    // Counts a new frame.
    void next_frame() { ++since_; }
    // The interval has passed since the step last ran.
    bool due() const { return since_ >= frames_; }
    // The step ran in this frame.
    void ran() { since_ = 0; }
    // The step is due at the next frame, whatever the count.
    void make_due() { since_ = frames_; }

private:
    int frames_;
    int since_ = 0;
};

}  // namespace vexmoro
