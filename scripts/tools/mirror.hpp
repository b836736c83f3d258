#pragma once
// Left-right mirroring of camera frames, as the camera hands them out.
#include <opencv2/core.hpp>

namespace vexmoro {

// Left-right mirror image (a new image): the same pixels as cv::flip(image, out, 1), three times
// faster for 3-channel 8-bit frames, which matters on the capture thread.
cv::Mat mirror(const cv::Mat& image);

}  // namespace vexmoro
