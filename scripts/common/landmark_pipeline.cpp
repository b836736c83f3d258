/*
 * Moves coordinates and pixels between a camera frame and the networks that read it. On the
 * detector side, letterbox_tensor makes the input, decode_detections pairs output rows with
 * generate_anchors, weighted_nms merges them, and remove_letterbox undoes the padding computed by
 * letterbox_padding for the same frame size. On the crop side, transform_roi adjusts a region,
 * crop_tensor samples it, and project_to_frame maps crop results back through the same Roi.
 */
#include "common/landmark_pipeline.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <opencv2/imgproc.hpp>

#include "common/errors.hpp"

namespace vexmoro::landmarks {

// The order (layer group, row, column, copy) must match the detector's rows, since
// decode_detections pairs them by index. Input 192 with strides 8, 16, 16, 16 gives 24 x 24 x 2 =
// 1152 anchors, then 12 x 12 x 6 = 864, together 2016.
std::vector<Anchor> generate_anchors(const AnchorOptions& options) {
    std::vector<Anchor> anchors;
    size_t layer = 0;
    while (layer < options.strides.size()) {
        size_t last = layer;
        while (last + 1 < options.strides.size() && options.strides[last + 1] == options.strides[layer]) ++last;
        const int stride = options.strides[layer];
        const int per_cell = 2 * static_cast<int>(last - layer + 1);
        // Rounds up so that a partial cell at the edge still gets anchors: 100 pixels at stride 16
        // make 7 cells.
        const int grid = (options.input_size + stride - 1) / stride;
        for (int y = 0; y < grid; ++y)
            for (int x = 0; x < grid; ++x)
                for (int k = 0; k < per_cell; ++k) anchors.push_back({(x + 0.5f) / grid, (y + 0.5f) / grid});
        layer = last + 1;
    }
    return anchors;
}

// The caller provides one score and 4 + 2 * num_keypoints floats per anchor; neither length is
// checked here. Dividing by scale turns pixel offsets into the anchors' fractions.
std::vector<Detection> decode_detections(const float* boxes, const float* scores, const std::vector<Anchor>& anchors,
                                         int num_keypoints, float scale, float min_score) {
    std::vector<Detection> out;
    const int stride = 4 + 2 * num_keypoints;
    for (size_t i = 0; i < anchors.size(); ++i) {
        const float score = sigmoid(std::clamp(scores[i], -100.0f, 100.0f));
        // Written as a negation so that a NaN score is dropped too.
        if (!(score >= min_score)) continue;
        const float* v = boxes + i * stride;
        const float cx = v[0] / scale + anchors[i].x, cy = v[1] / scale + anchors[i].y;
        const float w = v[2] / scale, h = v[3] / scale;
        if (!(w > 0) || !(h > 0)) continue;  // also drops NaN
        Detection d;
        d.score = score;
        // Rows give a centre, while iou and weighted_nms work from the top-left corner: centre 0.5
        // and width 0.2 give xmin 0.4.
        d.xmin = cx - w / 2;
        d.ymin = cy - h / 2;
        d.width = w;
        d.height = h;
        for (int k = 0; k < num_keypoints; ++k)
            d.keypoints.emplace_back(v[4 + 2 * k] / scale + anchors[i].x, v[5 + 2 * k] / scale + anchors[i].y);
        out.push_back(std::move(d));
    }
    return out;
}

float iou(const Detection& a, const Detection& b) {
    const float x0 = std::max(a.xmin, b.xmin), y0 = std::max(a.ymin, b.ymin);
    const float x1 = std::min(a.xmin + a.width, b.xmin + b.width), y1 = std::min(a.ymin + a.height, b.ymin + b.height);
    // Boxes that are apart or only touch end here. Without this test, boxes apart on both axes
    // would multiply two negative sides into a positive overlap.
    if (x1 <= x0 || y1 <= y0) return 0;
    const float inter = (x1 - x0) * (y1 - y0);
    return inter / (a.width * a.height + b.width * b.height - inter);
}

std::vector<Detection> weighted_nms(std::vector<Detection> detections, float iou_threshold) {
    // Best first, so the first unused detection leads its cluster; the stable sort keeps input
    // order among equal scores.
    std::stable_sort(detections.begin(), detections.end(),
                     [](const Detection& a, const Detection& b) { return a.score > b.score; });
    std::vector<Detection> out;
    std::vector<bool> used(detections.size(), false);
    for (size_t i = 0; i < detections.size(); ++i) {
        if (used[i]) continue;
        const Detection& top = detections[i];
        float total = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        std::vector<cv::Point2f> kps(top.keypoints.size(), cv::Point2f(0, 0));
        // Everything before i is already used, so the scan can start at i itself.
        for (size_t j = i; j < detections.size(); ++j) {
            if (used[j]) continue;
            const Detection& d = detections[j];
            // Candidates are compared with the leading box, not the running mean, so a cluster
            // cannot drift along a chain of overlaps. The leader always joins its own cluster.
            if (j != i && !(iou(top, d) > iou_threshold)) continue;
            used[j] = true;
            total += d.score;
            // Corners are averaged rather than sizes; width and height are derived again after the
            // division. Scores 0.8 and 0.4 with xmin 0.1 and 0.4 give (0.08 + 0.16) / 1.2 = 0.2.
            x0 += d.xmin * d.score;
            y0 += d.ymin * d.score;
            x1 += (d.xmin + d.width) * d.score;
            y1 += (d.ymin + d.height) * d.score;
            for (size_t k = 0; k < kps.size() && k < d.keypoints.size(); ++k) kps[k] += d.keypoints[k] * d.score;
        }
        Detection merged;
        merged.score = top.score;
        merged.xmin = x0 / total;
        merged.ymin = y0 / total;
        merged.width = x1 / total - merged.xmin;
        merged.height = y1 / total - merged.ymin;
        for (auto& k : kps) merged.keypoints.push_back(k / total);
        out.push_back(std::move(merged));
    }
    return out;
}

// Only the shorter side is padded: 640 x 480 gives (1 - 0.75) / 2 = 0.125 at top and bottom.
Letterbox letterbox_padding(int width, int height) {
    Letterbox pad;
    if (width >= height) {
        pad.top = pad.bottom = (1.0f - static_cast<float>(height) / width) / 2;
    } else {
        pad.left = pad.right = (1.0f - static_cast<float>(width) / height) / 2;
    }
    return pad;
}

// Stretches the unpadded part back to 0..1. With 0.125 at top and bottom, y 0.125 becomes 0 and
// height 0.3 becomes 0.4. Apply it once per detection, as it changes the detection in place.
void remove_letterbox(Detection& d, const Letterbox& pad) {
    const float sx = 1 - pad.left - pad.right, sy = 1 - pad.top - pad.bottom;
    d.xmin = (d.xmin - pad.left) / sx;
    d.ymin = (d.ymin - pad.top) / sy;
    d.width /= sx;
    d.height /= sy;
    for (auto& k : d.keypoints) k = {(k.x - pad.left) / sx, (k.y - pad.top) / sy};
}

namespace {

// Planar floats of an 8-bit picture: split into planes, then one scaled conversion per plane
// straight into the tensor (both vectorised; an interleaved per-pixel loop is not). The offset is
// added apart: a fused multiply-add rounds once where value * scale + offset rounds twice, and the
// network's input stays the same to the bit.
inference::Tensor to_tensor(const cv::Mat& image8, InputRange range, ChannelOrder order) {
    const int h = image8.rows, w = image8.cols;
    inference::Tensor t;
    t.shape = {1, 3, h, w};
    t.data.resize(static_cast<size_t>(3) * h * w);
    const float scale = range == InputRange::ZeroToOne ? 1.0f / 255 : 2.0f / 255;
    const float offset = range == InputRange::ZeroToOne ? 0.0f : -1.0f;
    // Scratch planes kept per thread, so repeated frames of one size reuse their memory without
    // sharing it between threads.
    thread_local cv::Mat planes[3];
    cv::split(image8, planes);
    for (int c = 0; c < 3; ++c) {
        const int source = order == ChannelOrder::Rgb ? c : 2 - c;
        // A header over the tensor's own memory. Size and type must match what convertTo produces,
        // or it would allocate a new buffer and leave the tensor unfilled.
        cv::Mat plane(h, w, CV_32F, t.data.data() + static_cast<size_t>(c) * h * w);
        planes[source].convertTo(plane, CV_32F, scale);
        if (offset != 0) plane += offset;
    }
    return t;
}

}  // namespace

inference::Tensor letterbox_tensor(const cv::Mat& rgb, int size, InputRange range, ChannelOrder order) {
    // The longer side decides the scale. A 640 x 480 frame at size 192 gets 0.3 and a vertical
    // shift of 96 - 72 = 24 pixels, the 0.125 of letterbox_padding.
    const double s = static_cast<double>(size) / std::max(rgb.cols, rgb.rows);
    // Frame centre to crop centre; pixel corners at integer coordinates on both sides.
    cv::Matx23d m(s, 0, size / 2.0 - s * rgb.cols / 2.0, 0, s, size / 2.0 - s * rgb.rows / 2.0);
    cv::Mat out;
    cv::warpAffine(rgb, out, m, cv::Size(size, size), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return to_tensor(out, range, order);
}

float normalize_radians(float angle) {
    // floor, unlike truncation, also brings negative angles into -pi to pi: 3pi/2 becomes -pi/2.
    return angle - 2 * static_cast<float>(M_PI) * std::floor((angle + static_cast<float>(M_PI)) / (2 * static_cast<float>(M_PI)));
}

float rotation_between(cv::Point2f from, cv::Point2f to) {
    // The y difference is negated because image y grows downwards. A target straight above gives
    // 0, one to the right gives pi/2.
    return normalize_radians(static_cast<float>(M_PI) / 2 - std::atan2(-(to.y - from.y), to.x - from.x));
}

Roi transform_roi(Roi roi, float shift_x, float shift_y, float scale) {
    const float c = std::cos(roi.rotation), s = std::sin(roi.rotation);
    // The shift uses the old width and height, so it must come before the resize below.
    roi.cx += roi.width * shift_x * c - roi.height * shift_y * s;
    roi.cy += roi.width * shift_x * s + roi.height * shift_y * c;
    const float side = std::max(roi.width, roi.height) * scale;
    roi.width = roi.height = side;
    return roi;
}

namespace {

// Crop pixel coordinates -> frame pixel coordinates.
cv::Matx23d crop_to_frame(const Roi& roi, int size) {
    const double c = std::cos(roi.rotation), s = std::sin(roi.rotation);
    const double ax = roi.width / size, ay = roi.height / size;
    // The last column puts the crop's centre on the region's centre.
    return cv::Matx23d(c * ax, -s * ay, roi.cx - (c * roi.width / 2 - s * roi.height / 2),
                       s * ax, c * ay, roi.cy - (s * roi.width / 2 + c * roi.height / 2));
}

}  // namespace

inference::Tensor crop_tensor(const cv::Mat& rgb, const Roi& roi, int size, InputRange range, ChannelOrder order) {
    cv::Mat out;
    // The matrix already leads from crop to frame; without WARP_INVERSE_MAP, OpenCV would invert
    // it first.
    cv::warpAffine(rgb, out, crop_to_frame(roi, size), cv::Size(size, size), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
    return to_tensor(out, range, order);
}

cv::Point2f project_to_frame(const Roi& roi, float x_crop, float y_crop) {
    const float c = std::cos(roi.rotation), s = std::sin(roi.rotation);
    // Offsets are taken from the crop's centre, so (0.5, 0.5) lands on the region's centre at any
    // rotation.
    const float dx = (x_crop - 0.5f) * roi.width, dy = (y_crop - 0.5f) * roi.height;
    return {roi.cx + c * dx - s * dy, roi.cy + s * dx + c * dy};
}

float roi_overlap(const Roi& a, const Roi& b, int frame_width, int frame_height) {
    auto box = [&](const Roi& r) {
        Detection d;
        d.width = r.width / frame_width;
        d.height = r.height / frame_height;
        d.xmin = r.cx / frame_width - d.width / 2;
        d.ymin = r.cy / frame_height - d.height / 2;
        return d;
    };
    return iou(box(a), box(b));
}

void check_frame(const cv::Mat& rgb) {
    if (rgb.empty()) throw ValueError("the image is empty");
    // to_tensor relies on this, as it splits into three planes and scales by 255.
    if (rgb.depth() != CV_8U || rgb.channels() != 3)
        throw ValueError("the image must have 3 channels of 8 bits (got " + std::to_string(rgb.channels()) +
                         " channels of depth " + std::to_string(rgb.depth()) + ")");
}

}  // namespace vexmoro::landmarks
