/*
 * Finds hands in a frame in two stages and follows them from frame to frame. process() starts from
 * the regions the previous frame left behind, adds regions from the palm detector when there is
 * room and a search is due, thins out overlapping ones, and runs the landmark model on each that
 * remains. A hand that passes the confidence test also yields the region where the next frame will
 * look for it. Those regions, their frame size and the search interval persist between calls, so
 * one object should be fed the frames of one video in order.
 */
#include "hand_module/hands_solution.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "common/errors.hpp"
#include "common/inference/model_files.hpp"

namespace vexmoro {

using namespace landmarks;

namespace {

constexpr int kPalmSize = 192;
constexpr int kLandmarkSize = 224;
constexpr int kPalmKeypoints = 7;
constexpr float kNmsThreshold = 0.3f;
constexpr float kTrackedOverlap = 0.5f;

std::string model_stem(int complexity) { return complexity == 0 ? "lite" : "full"; }

// Blank lines are skipped, so a trailing newline does no harm. Exactly two labels are required
// because run_landmarks() indexes the list with 0 or 1 without a further check.
std::vector<std::string> read_labels(const std::string& path) {
    std::istringstream in(inference::read_model_file(path, "handedness label file"));
    std::vector<std::string> labels;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) labels.push_back(line);
    if (labels.size() != 2) throw RuntimeError("handedness label file " + path + " must hold two labels");
    return labels;
}

// The negated test also rejects not-a-number, for which both comparisons are false.
void check_probability(double v, const char* name) {
    if (!(v >= 0 && v <= 1)) throw ValueError(std::string(name) + " must be between 0 and 1");
}

}  // namespace

// Filled by run_landmarks() for one region; process() moves the point lists into the result and
// keeps next_roi, in frame pixels, for the following frame.
struct HandsSolution::Hand {
    std::vector<landmarks::NormalizedLandmark> landmarks, world;
    Classification handedness;
    Roi next_roi;
};

HandsSolution::HandsSolution(const HandsOptions& options, std::shared_ptr<inference::Engine> engine)
    : options_(options), engine_(std::move(engine)), palm_search_(options.palm_search_interval) {
    if (options_.max_num_hands < 1) throw ValueError("max_num_hands must be at least 1");
    if (options_.palm_search_interval < 1) throw ValueError("palm_search_interval must be at least 1");
    if (options_.model_complexity != 0 && options_.model_complexity != 1)
        throw ValueError("model_complexity must be 0 or 1");
    check_probability(options_.min_detection_confidence, "min_detection_confidence");
    check_probability(options_.min_tracking_confidence, "min_tracking_confidence");
    // The options are checked above, so a bad one fails before any model file is opened. The stem
    // picks both models, which keeps the palm and landmark networks at the same complexity.
    const std::string stem = model_stem(options_.model_complexity);
    const std::string suffix = engine_->file_suffix();
    palm_model_ = engine_->load(inference::model_file("hand/palm_detection_" + stem + suffix));
    landmark_model_ = engine_->load(inference::model_file("hand/hand_landmark_" + stem + suffix));
    handedness_labels_ = read_labels(inference::model_file("hand/handedness.txt"));
    // Built once, for the same input size that detect_palms() passes to the decoder; the two must
    // change together.
    anchors_ = generate_anchors({kPalmSize, {8, 16, 16, 16}});
}

std::vector<Roi> HandsSolution::detect_palms(const cv::Mat& rgb) {
    ++palm_runs_;
    inference::Tensor input = letterbox_tensor(rgb, kPalmSize, InputRange::ZeroToOne);
    auto out = palm_model_->run({{"input_1", &input}}, {"Identity", "Identity_1"});
    // Each anchor carries four box numbers and an x, y pair per keypoint: 4 + 2 * 7 = 18 values,
    // plus one score in the second output. A mismatch would make the decoder read past the
    // buffers.
    if (out[0].data.size() != anchors_.size() * (4 + 2 * kPalmKeypoints) || out[1].data.size() != anchors_.size())
        throw RuntimeError("model " + palm_model_->path() + " gave outputs of unexpected size");
    auto detections = weighted_nms(decode_detections(out[0].data.data(), out[1].data.data(), anchors_, kPalmKeypoints,
                                                     kPalmSize, static_cast<float>(options_.min_detection_confidence)),
                                   kNmsThreshold);
    const Letterbox pad = letterbox_padding(rgb.cols, rgb.rows);
    std::vector<Roi> rois;
    for (auto& d : detections) {
        if (static_cast<int>(rois.size()) >= options_.max_num_hands) break;
        // Detections are fractions of the padded square the model saw. The padding has to be taken
        // out first, because hand_roi_from_palm() multiplies by the frame's own width and height.
        remove_letterbox(d, pad);
        rois.push_back(hand_roi_from_palm(d, rgb.cols, rgb.rows));
    }
    return rois;
}

// Works in pixels, since an angle taken from fractions would be skewed in a frame that is not
// square. A palm with xmin 0.4 and width 0.2 in a 640 pixel wide frame gives cx 320 and width 128
// before the final transform. The palm box leaves out the fingers, hence the shift and the
// enlargement.
Roi hand_roi_from_palm(const Detection& palm, int width, int height) {
    Roi roi;
    roi.cx = (palm.xmin + palm.width / 2) * width;
    roi.cy = (palm.ymin + palm.height / 2) * height;
    roi.width = palm.width * width;
    roi.height = palm.height * height;
    const cv::Point2f wrist(palm.keypoints.at(0).x * width, palm.keypoints.at(0).y * height);
    const cv::Point2f middle(palm.keypoints.at(2).x * width, palm.keypoints.at(2).y * height);
    roi.rotation = rotation_between(wrist, middle);
    return transform_roi(roi, 0, -0.5f, 2.6f);
}

Roi hand_roi_from_landmarks(const std::vector<cv::Point2f>& points) {
    // The fingertips (4, 8, 12, 16, 20) are among the points left out, so they do not affect the
    // box.
    static const int kPartial[] = {0, 1, 2, 3, 5, 6, 9, 10, 13, 14, 17, 18};
    // Weights point 9 by a half and points 5 and 13 by a quarter each; the hand's direction runs
    // from point 0 to this mean.
    const cv::Point2f toward = ((points.at(5) + points.at(13)) * 0.5f + points.at(9)) * 0.5f;
    const float r = rotation_between(points.at(0), toward);
    std::vector<cv::Point2f> pts;
    for (int i : kPartial) pts.push_back(points.at(i));
    float x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
    for (const auto& p : pts) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    const cv::Point2f axis_centre((x0 + x1) / 2, (y0 + y1) / 2);
    // Box of the points in the hand's own orientation.
    const float c = std::cos(r), s = std::sin(r);
    // Start values beyond any pixel coordinate, so the first point replaces all four.
    float u0 = 1e30f, u1 = -1e30f, v0 = 1e30f, v1 = -1e30f;
    for (const auto& p : pts) {
        const cv::Point2f d = p - axis_centre;
        const float u = c * d.x + s * d.y, v = -s * d.x + c * d.y;
        u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
    }
    // The middle of the turned box is rotated back into frame axes. With a rotation of 90 degrees,
    // mu = 10 and mv = 0 move the centre 10 pixels down, not right.
    const float mu = (u0 + u1) / 2, mv = (v0 + v1) / 2;
    Roi roi;
    roi.cx = axis_centre.x + c * mu - s * mv;
    roi.cy = axis_centre.y + s * mu + c * mv;
    roi.width = u1 - u0;
    roi.height = v1 - v0;
    roi.rotation = r;
    return transform_roi(roi, 0, -0.1f, 2.0f);
}

// Returns false, with `hand` untouched, when the presence score is not above
// min_tracking_confidence; a score equal to the limit is refused too.
bool HandsSolution::run_landmarks(const cv::Mat& rgb, const Roi& roi, Hand& hand) {
    inference::Tensor input = crop_tensor(rgb, roi, kLandmarkSize, InputRange::ZeroToOne);
    auto out = landmark_model_->run({{"input_1", &input}}, {"Identity", "Identity_1", "Identity_2", "Identity_3"});
    if (out[0].data.size() != 63 || out[1].data.size() != 1 || out[2].data.size() != 1 || out[3].data.size() != 63)
        throw RuntimeError("model " + landmark_model_->path() + " gave outputs of unexpected size");
    const float flag = out[1].data[0];
    if (!(flag > options_.min_tracking_confidence)) return false;

    const double w = rgb.cols, h = rgb.rows;
    std::vector<cv::Point2f> pixels;
    hand.landmarks.clear();
    for (int i = 0; i < 21; ++i) {
        const float* v = &out[0].data[i * 3];
        // Model coordinates are pixels of the crop, so 112 of 224 becomes 0.5, the middle of the
        // region, before it is projected into the frame.
        const cv::Point2f p = project_to_frame(roi, v[0] / kLandmarkSize, v[1] / kLandmarkSize);
        pixels.push_back(p);
        landmarks::NormalizedLandmark l;
        l.x = p.x / w;
        l.y = p.y / h;
        // Depth is scaled by the region's share of the frame width, to stay in proportion to x. A
        // raw 22.4 gives 0.1, then 0.25 after the division by 0.4, and 0.125 for a region half as
        // wide as the frame.
        l.z = v[2] / kLandmarkSize / 0.4 * (roi.width / w);
        hand.landmarks.push_back(l);
    }
    hand.world.clear();
    // World points come out in the crop's orientation; turning x and y by the region's rotation
    // makes them upright with the frame. Depth is unaffected by a turn in the image plane.
    const float c = std::cos(roi.rotation), s = std::sin(roi.rotation);
    for (int i = 0; i < 21; ++i) {
        const float* v = &out[3].data[i * 3];
        landmarks::NormalizedLandmark l;
        l.x = c * v[0] - s * v[1];
        l.y = s * v[0] + c * v[1];
        l.z = v[2];
        hand.world.push_back(l);
    }
    // The model scores the first label; the other label gets the complement.
    const double left = out[2].data[0];
    // A score of 0.2 gives index 1 with score 0.8; exactly 0.5 also goes to index 1.
    hand.handedness.index = left > 0.5 ? 0 : 1;
    hand.handedness.score = left > 0.5 ? left : 1 - left;
    hand.handedness.label = handedness_labels_[hand.handedness.index];
    hand.next_roi = hand_roi_from_landmarks(pixels);
    return true;
}

HandsResult HandsSolution::process(const cv::Mat& rgb) {
    check_frame(rgb);
    // Regions are in pixels: a frame of another size starts afresh.
    std::vector<Roi> tracked =
        options_.static_image_mode || tracked_size_ != rgb.size() ? std::vector<Roi>{} : tracked_;
    // With no hand tracked the detector runs on every frame, so a hand is picked up at once; beside
    // tracked hands it only looks for another now and then.
    palm_search_.next_frame();
    const bool room = static_cast<int>(tracked.size()) < options_.max_num_hands;
    std::vector<Roi> rois;
    if (room && (tracked.empty() || palm_search_.due())) {
        rois = detect_palms(rgb);
        palm_search_.ran();
    }
    // A tracked hand replaces any region overlapping it; so does a later palm an earlier one.
    std::vector<Roi> merged;
    auto add = [&](const Roi& roi) {
        std::erase_if(merged, [&](const Roi& m) { return roi_overlap(m, roi, rgb.cols, rgb.rows) > kTrackedOverlap; });
        merged.push_back(roi);
    };
    // Tracked regions go last because add() lets the newcomer win. Two tracked regions that have
    // drifted onto one hand collapse into the later one.
    for (const auto& r : rois) add(r);
    for (const auto& r : tracked) add(r);

    HandsResult result;
    tracked_.clear();
    tracked_size_ = rgb.size();
    for (const auto& roi : merged) {
        Hand hand;
        // A refused region is not carried over, so a lost hand can only return through the palm
        // detector.
        if (!run_landmarks(rgb, roi, hand)) continue;
        result.multi_hand_landmarks.push_back(std::move(hand.landmarks));
        result.multi_hand_world_landmarks.push_back(std::move(hand.world));
        result.multi_handedness.push_back(hand.handedness);
        tracked_.push_back(hand.next_roi);
    }
    return result;
}

}  // namespace vexmoro
