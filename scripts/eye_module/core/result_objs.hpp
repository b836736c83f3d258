#pragma once
// The records the gaze pipeline's networks hand on: a face box with its score, the head's three angles,
// and the facial points. Values stay 32-bit floats, as the networks give them.
#include <array>
#include <opencv2/core.hpp>
#include <span>
#include <string>
#include <vector>

#include "common/inference/openvino_runtime.hpp"

namespace vexmoro::gaze {

using inference::OutputMap;

// One detection row [image_id, label, confidence, x_min, y_min, x_max, y_max]. Fresh, `position` and
// `size` hold the box's near and far edges as fractions of the frame; after resize_roi they hold its
// top-left corner and extent in pixels.
struct FaceResult {
    static constexpr size_t OUTPUT_SIZE = 7;

    float image_id = 0;
    int label = 0;
    float confidence = 0;
    cv::Vec2f position, size;

    // Fails with IndexError for a row of fewer than seven values, ValueError when the label is no number.
    explicit FaceResult(std::span<const float> output);

    void resize_roi(float frame_width, float frame_height);
    // Grows (or shrinks) the box about its centre.
    void rescale_roi(float roi_scale_factor = 1.0f);
    // Clamps the corner and the extent each into [0, width] x [0, height], each by itself.
    void clip(float width, float height);
};

// Yaw, pitch and roll in degrees, from the head-pose network's outputs "angle_y_fc", "angle_p_fc" and
// "angle_r_fc" (a missing one fails with KeyError).
struct HeadResult {
    float head_position_x = 0;  // yaw
    float head_position_y = 0;  // pitch
    float head_position_z = 0;  // roll

    explicit HeadResult(const OutputMap& output);
    // The three angles in the order yaw, pitch, roll.
    std::array<float, 3> angles() const { return {head_position_x, head_position_y, head_position_z}; }
};

// The facial points of one face, (x, y) fractions of the face box. The first five are named after what
// the 35-point landmark network puts there: the two corners of the left eye, the two corners of the right
// eye, and the tip of the nose; the eye crops are built from the first four.
struct LandMarkResult {
    std::vector<cv::Point2f> points;
    cv::Point2f left_eye_corner_1, left_eye_corner_2, right_eye_corner_1, right_eye_corner_2, nose_tip;

    // Fails with IndexError for fewer than five points.
    explicit LandMarkResult(std::vector<cv::Point2f> outputs);

    const cv::Point2f& operator[](size_t idx) const;  // IndexError past the last point
    cv::Mat get_array() const;                        // points x 2, 64-bit floats, a copy
    // The five names, in row order.
    static const std::array<std::string, 5>& point_names();
};

}  // namespace vexmoro::gaze
