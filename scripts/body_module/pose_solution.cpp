/*
 * Finds the landmarks of one person in a frame with two models run in turn. The detector looks at
 * the whole letterboxed frame and gives a square, rotated region; the landmark model then reads a
 * crop of that region, and its points are projected back to frame pixels. In video mode two extra
 * alignment points give the region for the next call, so the detector runs again just when no
 * region is left. The region, the filters and the clock carry over between calls, so frames of one
 * stream must come in order, and one object should serve one stream.
 */
#include "body_module/pose_solution.hpp"

#include <algorithm>
#include <cmath>

#include "common/errors.hpp"
#include "common/inference/model_files.hpp"

namespace vexmoro {

using namespace landmarks;

namespace {

constexpr int kDetectorSize = 224;
constexpr int kLandmarkSize = 256;
constexpr int kDetectorKeypoints = 4;
constexpr int kRows = 39;         // 33 body landmarks, 2 alignment points, 4 unused
constexpr int kBody = 33;
constexpr int kHeatmapKernel = 7;
constexpr float kRefineConfidence = 0.5f;
constexpr float kNmsThreshold = 0.3f;
constexpr int64_t kFrameStepUs = 33333;
constexpr double kVisibilityAlpha = 0.1;

// Any value other than 0 and 1 gives "heavy", so the constructor checks the range before it asks
// for a name.
const char* model_stem(int complexity) {
    return complexity == 0 ? "lite" : complexity == 1 ? "full" : "heavy";
}

}  // namespace

Roi pose_roi_from_points(cv::Point2f centre, cv::Point2f scale_point) {
    Roi roi;
    roi.cx = centre.x;
    roi.cy = centre.y;
    // The side is twice the distance between the points, then enlarged by 1.25. With the centre at
    // (100, 100) and the scale point at (100, 40) the distance is 60, the side 120, and the
    // returned region 150 wide.
    roi.width = roi.height = 2 * static_cast<float>(cv::norm(scale_point - centre));
    roi.rotation = rotation_between(centre, scale_point);
    return transform_roi(roi, 0, 0, 1.25f);
}

void refine_from_heatmap(std::vector<cv::Point2f>& points, const float* heatmap, int rows, int cols, int n) {
    const int offset = (kHeatmapKernel - 1) / 2;
    for (int i = 0; i < n && i < static_cast<int>(points.size()); ++i) {
        const int cc = static_cast<int>(points[i].x * cols), cr = static_cast<int>(points[i].y * rows);
        // The sign is tested on the float, because the cast cuts towards zero: x = -0.01 with 64
        // columns would become column 0 and pass as inside the map.
        if (points[i].x < 0 || points[i].y < 0 || cc >= cols || cr >= rows) continue;
        float sum = 0, wc = 0, wr = 0, best = 0;
        for (int r = std::max(0, cr - offset); r < std::min(rows, cr + offset + 1); ++r)
            for (int c = std::max(0, cc - offset); c < std::min(cols, cc + offset + 1); ++c) {
                // The n values of a cell lie side by side. With 64 columns and n = 39, landmark 5
                // at row 1, column 2 is at (64 + 2) * 39 + 5 = 2579.
                const float w = sigmoid(heatmap[(static_cast<size_t>(r) * cols + c) * n + i]);
                sum += w;
                wc += c * w;
                wr += r * w;
                best = std::max(best, w);
            }
        // The new position is the mean cell index, weighted by confidence. Weights 0.6 at column
        // 10 and 0.2 at column 11 give 8.2 / 0.8 = 10.25, or 0.16 of 64 columns. If no cell in the
        // window reaches 0.5, the point keeps its old position.
        if (best >= kRefineConfidence && sum > 0) points[i] = {wc / cols / sum, wr / rows / sum};
    }
}

PoseSolution::PoseSolution(const PoseOptions& options, std::shared_ptr<inference::Engine> engine)
    : options_(options), engine_(std::move(engine)) {
    if (options_.model_complexity < 0 || options_.model_complexity > 2)
        throw ValueError("model_complexity must be 0, 1 or 2");
    // The condition is written as a negation so that NaN, for which both comparisons are false, is
    // refused too.
    for (double v : {options_.min_detection_confidence, options_.min_tracking_confidence})
        if (!(v >= 0 && v <= 1)) throw ValueError("min_detection_confidence and min_tracking_confidence must be between 0 and 1");
    const std::string suffix = engine_->file_suffix();
    detector_ = engine_->load(inference::model_file("body/pose_detection" + suffix));
    landmark_model_ = engine_->load(
        inference::model_file(std::string("body/pose_landmark_") + model_stem(options_.model_complexity) + suffix));
    anchors_ = generate_anchors({kDetectorSize, {8, 16, 32, 32, 32}});
}

std::optional<Roi> PoseSolution::detect(const cv::Mat& image, ChannelOrder order) {
    ++detector_runs_;
    inference::Tensor input = letterbox_tensor(image, kDetectorSize, InputRange::MinusOneToOne, order);
    auto out = detector_->run({{"input_1", &input}}, {"Identity", "Identity_1"});
    // Each anchor has 12 values (4 for the box, 2 for each of 4 keypoints) and one score. The
    // decoder gets bare pointers without a length, so the sizes are checked first.
    if (out[0].data.size() != anchors_.size() * (4 + 2 * kDetectorKeypoints) || out[1].data.size() != anchors_.size())
        throw RuntimeError("model " + detector_->path() + " gave outputs of unexpected size");
    auto detections =
        weighted_nms(decode_detections(out[0].data.data(), out[1].data.data(), anchors_, kDetectorKeypoints,
                                       kDetectorSize, static_cast<float>(options_.min_detection_confidence)),
                     kNmsThreshold);
    if (detections.empty()) return std::nullopt;
    Detection& d = detections.front();
    remove_letterbox(d, letterbox_padding(image.cols, image.rows));
    const cv::Point2f hips(d.keypoints[0].x * image.cols, d.keypoints[0].y * image.rows);
    const cv::Point2f full_body(d.keypoints[1].x * image.cols, d.keypoints[1].y * image.rows);
    return pose_roi_from_points(hips, full_body);
}

void PoseSolution::reset_smoothing() {
    body_filter_.reset();
    aux_filter_.reset();
    world_filter_.reset();
    visibility_.clear();
}

void PoseSolution::smooth(std::vector<double>& body, std::vector<double>& aux, std::vector<double>& world,
                          std::vector<double>& visibility, double object_scale) {
    body_filter_.apply(timestamp_us_, object_scale, true, body);
    aux_filter_.apply(timestamp_us_, object_scale, true, aux);
    world_filter_.apply(timestamp_us_, 0, false, world);
    // After a reset the stored list is empty, so the sizes differ and the first frame's values are
    // taken unchanged. Later frames count for a tenth: 0.5 stored and 1.0 new give 0.55, which is
    // both stored and returned.
    if (visibility_.size() != visibility.size()) {
        visibility_ = visibility;
    } else {
        for (size_t i = 0; i < visibility.size(); ++i)
            visibility_[i] = visibility[i] = kVisibilityAlpha * visibility[i] + (1 - kVisibilityAlpha) * visibility_[i];
    }
}

PoseResult PoseSolution::process(const cv::Mat& image, ChannelOrder order) {
    check_frame(image);
    // The clock moves on even when no person is found, so the filters see the time that passed in
    // between.
    timestamp_us_ += kFrameStepUs;
    const bool video = !options_.static_image_mode;
    // The region is in pixels: a frame of another size starts afresh.
    std::optional<Roi> roi = video && tracked_size_ == image.size() ? tracked_ : std::nullopt;
    // The filters hold pixel positions, which mean nothing in a frame of another size.
    if (tracked_size_ != image.size()) reset_smoothing();
    // Cleared before the models run, so that an early return or an exception leaves no region and
    // the next call detects afresh.
    tracked_.reset();
    tracked_size_ = image.size();
    if (!roi) roi = detect(image, order);
    PoseResult result;
    if (!roi) {
        reset_smoothing();
        return result;
    }

    inference::Tensor input = crop_tensor(image, *roi, kLandmarkSize, InputRange::ZeroToOne, order);
    auto out = landmark_model_->run({{"input_1", &input}}, {"Identity", "Identity_1", "Identity_3", "Identity_4"});
    if (out[0].data.size() != kRows * 5 || out[1].data.size() != 1 || out[2].data.size() != 64 * 64 * kRows ||
        out[3].data.size() != kRows * 3)
        throw RuntimeError("model " + landmark_model_->path() + " gave outputs of unexpected size");
    // A score equal to the threshold is rejected, and so is NaN.
    if (!(out[1].data[0] > options_.min_tracking_confidence)) {
        reset_smoothing();
        return result;
    }

    std::vector<cv::Point2f> crop(kRows);
    for (int i = 0; i < kRows; ++i) crop[i] = {out[0].data[i * 5] / kLandmarkSize, out[0].data[i * 5 + 1] / kLandmarkSize};
    // Must come before the projection below, as the heatmap covers the crop and not the frame.
    refine_from_heatmap(crop, out[2].data.data(), 64, 64, kRows);

    const double w = image.cols, h = image.rows;
    // Pixels (z scaled like x) for the filters.
    std::vector<double> body, aux, world, visibility, presence;
    for (int i = 0; i < kBody + 2; ++i) {  // body landmarks, then the two alignment points
        const cv::Point2f p = project_to_frame(*roi, crop[i].x, crop[i].y);
        // Depth goes from crop units to frame pixels: 64 in a region 400 wide becomes 64 / 256 *
        // 400 = 100.
        const double z = out[0].data[i * 5 + 2] / kLandmarkSize * roi->width;
        auto& dst = i < kBody ? body : aux;
        dst.insert(dst.end(), {p.x, p.y, z});
        if (i < kBody) {
            visibility.push_back(sigmoid(out[0].data[i * 5 + 3]));
            presence.push_back(sigmoid(out[0].data[i * 5 + 4]));
        }
    }
    const float c = std::cos(roi->rotation), s = std::sin(roi->rotation);
    // The crop was turned with the region, so x and y are turned back by the same angle; z is
    // unaffected. At 90 degrees (1, 0) becomes (0, 1).
    for (int i = 0; i < kBody; ++i) {
        const float* v = &out[3].data[i * 3];
        world.insert(world.end(), {c * v[0] - s * v[1], s * v[0] + c * v[1], v[2]});
    }
    if (video && options_.smooth_landmarks) {
        const cv::Point2f a0(aux[0], aux[1]), a1(aux[3], aux[4]);
        const double side = 2 * cv::norm(a1 - a0);  // unsmoothed alignment points, before the 1.25 margin
        smooth(body, aux, world, visibility, side);
    }

    std::vector<landmarks::NormalizedLandmark> framed(kBody), metric(kBody);
    for (int i = 0; i < kBody; ++i) {
        framed[i] = {body[i * 3] / w, body[i * 3 + 1] / h, body[i * 3 + 2] / w, visibility[i], presence[i]};
        metric[i] = {world[i * 3], world[i * 3 + 1], world[i * 3 + 2], visibility[i], presence[i]};
    }
    result.pose_landmarks = std::move(framed);
    result.pose_world_landmarks = std::move(metric);
    // The filtered alignment points are used when smoothing is on. Each point takes three values
    // in aux, so the second starts at index 3.
    if (video) tracked_ = pose_roi_from_points({float(aux[0]), float(aux[1])}, {float(aux[3]), float(aux[4])});
    return result;
}

}  // namespace vexmoro
