/*
 * Cuts face boxes out of frames and fits a frame to a network's input shape, with each batch entry
 * held as one interleaved cv::Mat. cut_rois runs cut_roi for each box, and every crop has its own
 * pixels. resize_input checks the dimensions first, then resizes, and last regroups the channels
 * into batch entries.
 */
#include "eye_module/utils/helper.hpp"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <string>

#include "common/errors.hpp"

namespace vexmoro::gaze {

namespace {

// Written like a tuple, so a single number keeps its trailing comma: {5} gives "(5,)".
std::string shape_text(const std::vector<int64_t>& shape) {
    std::string s = "(";
    for (size_t i = 0; i < shape.size(); ++i) s += (i ? ", " : "") + std::to_string(shape[i]);
    return s + (shape.size() == 1 ? ",)" : ")");
}

// Truncated toward zero, then clamped to [0, limit]; below zero (and NaN) is 0.
int clamp_to(float v, int limit) {
    // The negated test also catches NaN, for which every comparison is false.
    if (!(v > 0)) return 0;
    // Compared before the cast, because converting a float too large for int is undefined.
    if (v >= float(limit)) return limit;
    return static_cast<int>(v);
}

}  // namespace

std::vector<int64_t> PlanarFrame::shape() const {
    const int64_t channels = images.empty() ? 0 : images[0].channels();
    std::vector<int64_t> s = {channels, rows(), cols()};
    if (batch_axis) s.insert(s.begin(), int64_t(images.size()));
    return s;
}

PlanarFrame cut_roi(const PlanarFrame& frame, const FaceResult& roi) {
    const int width = frame.cols(), height = frame.rows();
    // Both corners truncated toward zero first (the far one after the sum), then clamped to [0, size].
    const int x0 = clamp_to(roi.position[0], width), y0 = clamp_to(roi.position[1], height);
    // With width 100, position 90.6 and size 20.7, x0 is 90 and the sum 111.3 is held at 100,
    // which leaves w = 10.
    const int x1 = clamp_to(roi.position[0] + roi.size[0], width), y1 = clamp_to(roi.position[1] + roi.size[1], height);
    const int w = std::max(x1 - x0, 0), h = std::max(y1 - y0, 0);
    PlanarFrame crop{{}, frame.batch_axis};
    for (const cv::Mat& image : frame.images) {
        // The clone detaches the crop from the frame's buffer, which a plain rectangle cut would
        // share.
        if (w == 0 || h == 0) crop.images.emplace_back(h, w, image.type());  // keeps the extent that is left
        else crop.images.push_back(image(cv::Rect(x0, y0, w, h)).clone());
    }
    return crop;
}

std::vector<PlanarFrame> cut_rois(const PlanarFrame& frame, const std::vector<FaceResult>& rois) {
    std::vector<PlanarFrame> crops;
    for (const auto& roi : rois) crops.push_back(cut_roi(frame, roi));
    return crops;
}

PlanarFrame resize_input(const PlanarFrame& frame, const std::vector<int64_t>& target_shape) {
    if (frame.ndim() != target_shape.size())
        throw AssertionError("Expected a frame with " + std::to_string(target_shape.size()) + " dimensions, but got " +
                             std::to_string(frame.ndim()));
    // For a frame with a batch axis this also rules out an empty one, so images[0] below exists.
    if (frame.shape()[0] != 1) throw AssertionError("Only batch size 1 is supported");
    if (target_shape.size() != 4)
        throw ValueError("not enough values to unpack (expected 4, got " + std::to_string(target_shape.size()) + ")");
    const int64_t n = target_shape[0], c = target_shape[1], h = target_shape[2], w = target_shape[3];
    cv::Mat image = frame.images[0];
    if (h != image.rows || w != image.cols) {
        if (image.empty()) throw ValueError("cannot resize an image without pixels to " + shape_text(target_shape));
        cv::Mat sized;
        cv::resize(image, sized, cv::Size(int(w), int(h)));
        image = sized;
    }
    const int64_t channels = image.channels();
    if (n <= 0 || c <= 0 || n * c != channels)
        throw ValueError("cannot reshape array of size " + std::to_string(channels * h * w) + " into shape " +
                         shape_text(target_shape));
    // When no resize was needed, the result still shares its pixels with the frame, since copying
    // a cv::Mat copies only the header.
    if (n == 1) return PlanarFrame{{image}, true};
    // More batch entries than one: each takes the next c channels.
    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    PlanarFrame out{{}, true};
    for (int64_t b = 0; b < n; ++b) {
        cv::Mat entry;
        // With n = 2 and c = 3, six channels are needed: entry 0 takes planes 0 to 2 and entry 1
        // planes 3 to 5.
        cv::merge(std::vector<cv::Mat>(planes.begin() + long(b * c), planes.begin() + long((b + 1) * c)), entry);
        out.images.push_back(entry);
    }
    return out;
}

}  // namespace vexmoro::gaze
