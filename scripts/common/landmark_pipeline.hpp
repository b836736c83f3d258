#pragma once
// Shared steps of the hand and pose landmark solutions: SSD anchors, decoding of detector rows,
// weighted non-maximum suppression, letterboxing, rotated regions of interest, crops and projection
// of landmarks back into the frame.
#include <cmath>
#include <opencv2/core.hpp>
#include <vector>

#include "common/inference/inference_engine.hpp"

namespace vexmoro::landmarks {

// A landmark as the solutions report it (the modules turn it into the frame's typed Landmark).
struct NormalizedLandmark {
    double x = 0, y = 0, z = 0;  // x, y: fractions of the frame (not clamped); z: relative depth
    double visibility = 0;       // pose landmarks only
    double presence = 0;         // pose landmarks only
};

struct AnchorOptions {
    int input_size;            // square detector input
    std::vector<int> strides;  // one per layer
};

struct Anchor {
    float x, y;  // centre, fraction of the detector input
};

// Anchors with fixed size 1: layers with equal consecutive strides share one grid, and every layer
// adds two anchors per cell (aspect 1 and the interpolated one).
std::vector<Anchor> generate_anchors(const AnchorOptions& options);

struct Detection {
    float score = 0;
    float xmin = 0, ymin = 0, width = 0, height = 0;  // fractions of the detector input (later: frame)
    std::vector<cv::Point2f> keypoints;
};

// Decodes raw rows (4 box values then 2 per keypoint, in input pixels relative to the anchor) and score
// logits. Keeps rows whose sigmoid score is >= min_score and whose box has a positive size.
std::vector<Detection> decode_detections(const float* boxes, const float* scores, const std::vector<Anchor>& anchors,
                                         int num_keypoints, float scale, float min_score);

float iou(const Detection& a, const Detection& b);

// Weighted NMS: each cluster (IoU above threshold with its best box) becomes one detection with the
// best score and the score-weighted mean box and keypoints. Result in descending score order.
std::vector<Detection> weighted_nms(std::vector<Detection> detections, float iou_threshold);

// Padding fractions of a letterboxed frame (zero border, centred).
struct Letterbox {
    float left = 0, top = 0, right = 0, bottom = 0;
};

Letterbox letterbox_padding(int width, int height);
void remove_letterbox(Detection& detection, const Letterbox& pad);

// Value range of a model input.
enum class InputRange { ZeroToOne, MinusOneToOne };

// Channel order of a frame; the tensors are RGB either way (a BGR camera frame needs no converted copy).
enum class ChannelOrder { Rgb, Bgr };

// The whole frame, scaled to fit size x size keeping its aspect, centred on a zero border: NCHW tensor.
inference::Tensor letterbox_tensor(const cv::Mat& rgb, int size, InputRange range,
                                   ChannelOrder order = ChannelOrder::Rgb);

// A rotated square or rectangle in frame pixels; rotation in radians, clockwise on screen (y down).
struct Roi {
    float cx = 0, cy = 0, width = 0, height = 0, rotation = 0;
};

float normalize_radians(float angle);
// Rotation that turns the direction from `from` to `to` upright (pointing up in the crop).
float rotation_between(cv::Point2f from, cv::Point2f to);

// Shift (in box units along the rotated axes), square to the long side, then scale.
Roi transform_roi(Roi roi, float shift_x, float shift_y, float scale);

// Crop of the rotated ROI resampled to size x size (bilinear, border replicated): NCHW tensor.
inference::Tensor crop_tensor(const cv::Mat& rgb, const Roi& roi, int size, InputRange range,
                              ChannelOrder order = ChannelOrder::Rgb);

// A point given as a fraction of the crop, back in frame pixels.
cv::Point2f project_to_frame(const Roi& roi, float x_crop, float y_crop);

// Axis-aligned rectangle of the ROI as fractions of the frame (rotation ignored), and its IoU.
float roi_overlap(const Roi& a, const Roi& b, int frame_width, int frame_height);

// Checks a frame handed to a solution: 8-bit, 3 channels, not empty.
void check_frame(const cv::Mat& rgb);

inline float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

}  // namespace vexmoro::landmarks
