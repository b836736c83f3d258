#pragma once
// Exponential moving average of the classifier's votes over the last ten frames; a class missing
// from a frame counts as 0 in it.
#include <deque>
#include <map>
#include <string>

#include "body_module/classification/pose_classification.hpp"

namespace vexmoro {

// Pose class name -> smoothed score.
using PoseScores = std::map<std::string, double>;

class EMASmoothing {
public:
    EMASmoothing() = default;

    // Adds the frame's votes (newest first) and returns the smoothed score of every class in the window.
    PoseScores operator()(const PoseVotes& data);

    // Whether the window holds `window_size` frames: before then a score averages fewer frames
    // than the smoothing is made for.
    bool full() const { return window_data.size() >= static_cast<std::size_t>(window_size); }

    int window_size = 10;
    double alpha = 0.3;
    std::deque<PoseVotes> window_data;
};

}  // namespace vexmoro
