/*
 * Converts raw network outputs into checked records. A face box is built from its detection row
 * and then changed in place by resize_roi, rescale_roi and clip, in that order, because the last
 * two expect a corner and an extent in pixels. The head and landmark records are complete once
 * constructed.
 */
#include "eye_module/core/result_objs.hpp"

#include <algorithm>
#include <cmath>

#include "common/errors.hpp"

namespace vexmoro::gaze {

FaceResult::FaceResult(std::span<const float> output) {
    if (output.size() < OUTPUT_SIZE)
        throw IndexError("a detection row needs " + std::to_string(OUTPUT_SIZE) + " values, this one has " +
                         std::to_string(output.size()));
    image_id = output[0];
    // Casting NaN, infinity or a float beyond the range of int is undefined behaviour, so such
    // labels are refused before the cast.
    if (!std::isfinite(output[1]) || std::abs(output[1]) > 2e9f)
        throw ValueError("cannot convert the label " + std::to_string(output[1]) + " to an integer");
    label = static_cast<int>(output[1]);
    confidence = output[2];
    position = {output[3], output[4]};
    size = {output[5], output[6]};
}

// The corner is scaled first because the extent subtracts it in pixels. On a 640 x 480 frame,
// edges (0.25, 0.25) and (0.5, 0.75) give corner (160, 120) and extent (160, 240). A second call
// would scale pixels again.
void FaceResult::resize_roi(float frame_width, float frame_height) {
    position[0] = position[0] * frame_width;
    position[1] = position[1] * frame_height;
    size[0] = size[0] * frame_width - position[0];
    size[1] = size[1] * frame_height - position[1];
}

// The corner moves by half the growth, using the old extent, so it must change first. With 1.15,
// corner 160 and extent 160 become 148 and 184.
void FaceResult::rescale_roi(float roi_scale_factor) {
    position -= size * 0.5f * (roi_scale_factor - 1.0f);
    size *= roi_scale_factor;
}

void FaceResult::clip(float width, float height) {
    position[0] = std::clamp(position[0], 0.0f, width);
    position[1] = std::clamp(position[1], 0.0f, height);
    size[0] = std::clamp(size[0], 0.0f, width);
    size[1] = std::clamp(size[1], 0.0f, height);
}

namespace {

float first_value(const OutputMap& output, const char* name) {
    auto it = output.find(name);
    if (it == output.end()) throw KeyError(std::string("'") + name + "'");
    if (it->second.data.empty()) throw IndexError(std::string("the output ") + name + " holds no value");
    return it->second.data[0];
}

}  // namespace

// Only the first value of each output is used, so a batched output yields its first entry.
HeadResult::HeadResult(const OutputMap& output)
    : head_position_x(first_value(output, "angle_y_fc")),
      head_position_y(first_value(output, "angle_p_fc")),
      head_position_z(first_value(output, "angle_r_fc")) {}

// The named points are copies, so later changes to the list do not reach them.
LandMarkResult::LandMarkResult(std::vector<cv::Point2f> outputs) : points(std::move(outputs)) {
    if (points.size() < 5)
        throw IndexError("a landmark record needs 5 points, this one has " + std::to_string(points.size()));
    left_eye_corner_1 = (*this)[0];
    left_eye_corner_2 = (*this)[1];
    right_eye_corner_1 = (*this)[2];
    right_eye_corner_2 = (*this)[3];
    nose_tip = (*this)[4];
}

const cv::Point2f& LandMarkResult::operator[](size_t idx) const {
    if (idx >= points.size())
        throw IndexError("index " + std::to_string(idx) + " is out of bounds for " + std::to_string(points.size()) +
                         " points");
    return points[idx];
}

cv::Mat LandMarkResult::get_array() const {
    cv::Mat out(int(points.size()), 2, CV_64F);
    for (size_t i = 0; i < points.size(); ++i) {
        out.at<double>(int(i), 0) = points[i].x;
        out.at<double>(int(i), 1) = points[i].y;
    }
    return out;
}

const std::array<std::string, 5>& LandMarkResult::point_names() {
    static const std::array<std::string, 5> names = {"left_eye_corner_1", "left_eye_corner_2", "right_eye_corner_1",
                                                     "right_eye_corner_2", "nose_tip"};
    return names;
}

}  // namespace vexmoro::gaze
