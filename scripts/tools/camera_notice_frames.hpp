#pragma once
// The notices the camera draws on frames of its own making, shown when no camera image can be had:
// the error frame that asks the user to restart, and the cameras that answered, drawn onto the
// black frame with how to switch to one.
#include <vector>

#include <opencv2/core.hpp>

namespace vexmoro {

// A new all-black width x height frame with the restart notice.
cv::Mat make_error_frame(int width, int height);
// Draws the list of cameras found (ascending), or "No cameras detected" when there is none.
void draw_camera_sources(cv::Mat& black_image, const std::vector<int>& sources);

}  // namespace vexmoro
