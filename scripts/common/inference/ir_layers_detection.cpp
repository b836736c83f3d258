// The single-shot detector's tail: PriorBoxClustered (folded into a constant while building, since it
// depends on shapes only) and DetectionOutput (box decoding, per-class non-maximum suppression and the
// [1, 1, rows, 7] table), which no runtime of ours offers and which therefore runs on our side.
#include <algorithm>
#include <cmath>
#include <map>

#include "common/inference/ir_layers.hpp"

namespace vexmoro::inference {

namespace {

// ---------------------------------------------------------------- PriorBoxClustered

void infer_prior_box_clustered(LayerContext& ctx) {
    // The result has two rows of equal length, boxes in the first and their variances in the
    // second, with four values per box. Cells are walked along the width first, and a cell holds
    // one box for each width and height pair.
    ctx.require_inputs(2, 2);
    // Both sizes must be constants by now, because the boxes are computed here and not in the
    // graph.
    const auto layer_size = ctx.require_known(0, "feature map size").as_ints();
    const auto image_size = ctx.require_known(1, "image size").as_ints();
    if (layer_size.size() != 2 || image_size.size() != 2) ctx.fail("its two size inputs must hold [height, width]");
    const auto widths = ctx.attr_floats("width", {}), heights = ctx.attr_floats("height", {});
    if (widths.empty() || widths.size() != heights.size()) ctx.fail("its widths and heights must pair up");
    auto variances = ctx.attr_floats("variance", {});
    // A single variance serves all four coordinates; four are used one per coordinate.
    if (variances.empty()) variances = {0.1f};
    if (variances.size() != 1 && variances.size() != 4) ctx.fail("it needs 1 or 4 variances");
    const bool clip = ctx.attr_bool("clip", true);
    const float offset = float(ctx.attr_float("offset", 0.5));
    const int64_t layer_h = layer_size[0], layer_w = layer_size[1];
    if (layer_h < 0 || layer_w < 0) ctx.fail("its feature map size " + shape_string(layer_size) + " is negative");
    const float image_h = float(image_size[0]), image_w = float(image_size[1]);
    const float step = float(ctx.attr_float("step", 0));
    float step_w = float(ctx.attr_float("step_w", 0)), step_h = float(ctx.attr_float("step_h", 0));
    // A step of its own for an axis wins over the common step. Only when both axes are still at
    // zero are they derived from the sizes: an image 320 wide over a map 20 wide gives 16 pixels
    // per cell.
    if (step_w == 0) step_w = step;
    if (step_h == 0) step_h = step;
    if (step_w == 0 && step_h == 0) {
        step_w = image_w / float(layer_w);
        step_h = image_h / float(layer_h);
    }
    const size_t priors = widths.size();
    const int64_t rows = checked_mul(checked_mul(layer_h, layer_w), int64_t(priors));
    // The length of one row of the result, four values per box; it is also the distance from a box
    // value to its variance.
    const size_t block = size_t(fold_count({2, checked_mul(rows, 4)})) / 2;
    std::vector<float> out(2 * block);
    // With no boxes one side may still be huge: nothing to walk then.
    for (int64_t h = 0; block > 0 && h < layer_h; ++h)
        for (int64_t w = 0; w < layer_w; ++w) {
            // The centre in image pixels: with offset 0.5 and step 16, cell 3 is centred at 3.5 *
            // 16 = 56.
            const float cx = (float(w) + offset) * step_w, cy = (float(h) + offset) * step_h;
            for (size_t s = 0; s < priors; ++s) {
                // Dividing by the image size turns pixels into fractions. Centre 56 and width 32
                // in an image 320 wide give xmin 40 / 320 = 0.125 and xmax 72 / 320 = 0.225.
                float box[4] = {(cx - widths[s] / 2) / image_w, (cy - heights[s] / 2) / image_h,
                                (cx + widths[s] / 2) / image_w, (cy + heights[s] / 2) / image_h};
                // On a map 20 wide with 2 boxes per cell, the second box of cell (1, 3) starts at
                // ((20 + 3) * 2 + 1) * 4 = 188.
                const size_t at = (size_t(h * layer_w + w) * priors + s) * 4;
                for (size_t j = 0; j < 4; ++j) {
                    out[at + j] = clip ? std::clamp(box[j], 0.0f, 1.0f) : box[j];
                    out[block + at + j] = variances[variances.size() == 1 ? 0 : j];
                }
            }
        }
    ctx.set_known_output(HostTensor::of_floats(ElementType::f32, {2, int64_t(block)}, std::move(out)));
}

// ---------------------------------------------------------------- DetectionOutput

enum class CodeType { corner, center_size, corner_size };

// Corners of a box. decode also receives its four raw offsets in this form, where the fields can
// mean a shift of the centre and a change of size instead of corners.
struct Box {
    float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// What the layer's attributes and input shapes settle before the run. The rows field is the
// capacity of the output table, not the number of detections, and -1 for top_k or keep_top_k means
// no limit.
struct DetectionSettings {
    int64_t images = 1, priors = 0, classes = 0, loc_classes = 1, prior_batches = 1, rows = 0;
    int64_t background = 0, top_k = -1, keep_top_k = -1;
    bool share_location = true, variance_in_target = false, normalized = false;
    bool clip_before = false, clip_after = false, decrease_label = false;
    float nms_threshold = 0, confidence_threshold = 0;
    float input_width = 1, input_height = 1;
    CodeType code = CodeType::corner;
};

// Called both for the output shape and for the kernel, so the two agree on the row count and the
// same checks guard both.
DetectionSettings detection_settings(const LayerContext& ctx) {
    ctx.require_inputs(3, 3);
    DetectionSettings s;
    s.share_location = ctx.attr_bool("share_location", true);
    s.variance_in_target = ctx.attr_bool("variance_encoded_in_target", false);
    s.normalized = ctx.attr_bool("normalized", false);
    s.clip_before = ctx.attr_bool("clip_before_nms", false);
    s.clip_after = ctx.attr_bool("clip_after_nms", false);
    s.decrease_label = ctx.attr_bool("decrease_label_id", false);
    s.background = ctx.attr_int("background_label_id", 0);
    s.top_k = ctx.attr_int("top_k", -1);
    const auto keep = ctx.attr_ints("keep_top_k", {-1});
    // Only the first entry of the list counts.
    s.keep_top_k = keep.empty() ? -1 : keep[0];
    s.nms_threshold = float(ctx.attr_float("nms_threshold", 0));
    s.confidence_threshold = float(ctx.attr_float("confidence_threshold", 0));
    s.input_width = float(ctx.attr_float("input_width", 1));
    s.input_height = float(ctx.attr_float("input_height", 1));
    const std::string code = ctx.attr("code_type", "caffe.PriorBoxParameter.CORNER");
    if (code == "caffe.PriorBoxParameter.CORNER") s.code = CodeType::corner;
    else if (code == "caffe.PriorBoxParameter.CENTER_SIZE") s.code = CodeType::center_size;
    else if (code == "caffe.PriorBoxParameter.CORNER_SIZE") s.code = CodeType::corner_size;
    else ctx.fail("the code type '" + code + "' is not supported");

    const Shape &loc = ctx.shape(0), &conf = ctx.shape(1), &prior = ctx.shape(2);
    if (loc.size() != 2 || conf.size() != 2 || prior.size() != 3)
        ctx.fail("its inputs " + shape_string(loc) + ", " + shape_string(conf) + ", " + shape_string(prior) +
                 " are not box offsets [N, P*4], scores [N, P*C] and priors [N, 1 or 2, P*4]");
    // Priors that are not normalized take five values each; the run skips the first and reads the
    // corners from the other four.
    const int64_t prior_size = s.normalized ? 4 : 5;
    s.images = loc[0];
    s.prior_batches = prior[0];
    s.priors = prior[2] / prior_size;
    // The test for zero priors has to come before the class count, which divides by it.
    if (s.priors == 0 || prior[2] % prior_size) ctx.fail("its priors " + shape_string(prior) + " are not whole boxes");
    // 2100 scores for 100 priors give 21 classes. A remainder lost in this division is caught
    // below, where priors times classes must equal the scores exactly.
    s.classes = ctx.has("num_classes") ? ctx.attr_int("num_classes") : conf[1] / s.priors;
    s.loc_classes = s.share_location ? 1 : s.classes;
    // The run walks raw pointers by these counts with no bounds tests of its own, so the shapes
    // must agree with them here.
    if (conf[0] != s.images || conf[1] != checked_mul(s.priors, s.classes) ||
        loc[1] != checked_mul(checked_mul(s.priors, s.loc_classes), 4) ||
        (s.prior_batches != 1 && s.prior_batches != s.images) || prior[1] != (s.variance_in_target ? 1 : 2))
        ctx.fail("its inputs " + shape_string(loc) + ", " + shape_string(conf) + ", " + shape_string(prior) +
                 " do not fit " + std::to_string(s.priors) + " priors and " + std::to_string(s.classes) + " classes");
    // An upper bound that holds whatever the scores turn out to be: 2 images with keep_top_k 100
    // need 200 rows. Without it, top_k 400 and 21 classes need 2 * 400 * 21 = 16800.
    if (s.keep_top_k > 0) s.rows = checked_mul(s.images, s.keep_top_k);
    else if (s.top_k > 0) s.rows = checked_mul(checked_mul(s.images, s.top_k), s.classes);
    else s.rows = checked_mul(checked_mul(s.images, s.priors), s.classes);
    // The table is ours to fill at every run: as large as a hostile keep_top_k asks, it is refused.
    if (checked_mul(s.rows, 7) > kFoldLimit)
        ctx.fail("its table of " + std::to_string(s.rows) + " rows holds more than the " + std::to_string(kFoldLimit) +
                 " values allowed");
    return s;
}

void infer_detection_output(LayerContext& ctx) {
    const DetectionSettings s = detection_settings(ctx);
    ctx.set_output(ElementType::f32, {1, 1, s.rows, 7});
}

Box decode(const DetectionSettings& s, Box prior, const float* variance, const Box& d) {
    // The prior is a copy, so scaling it from pixels to fractions leaves the caller's data alone.
    if (!s.normalized) {
        prior.xmin /= s.input_width;
        prior.ymin /= s.input_height;
        prior.xmax /= s.input_width;
        prior.ymax /= s.input_height;
    }
    static const float kNoVariance[4] = {1, 1, 1, 1};
    // With the variances already in the offsets, the priors input has no variance row, so the
    // pointer passed in must not be read.
    const float* v = s.variance_in_target ? kNoVariance : variance;
    const float pw = prior.xmax - prior.xmin, ph = prior.ymax - prior.ymin;
    Box b;
    switch (s.code) {
        case CodeType::corner:
            // Corner offsets are added to the prior's corners as they are; the corner_size case
            // first scales them by the prior's width or height.
            b = {prior.xmin + v[0] * d.xmin, prior.ymin + v[1] * d.ymin, prior.xmax + v[2] * d.xmax,
                 prior.ymax + v[3] * d.ymax};
            break;
        case CodeType::corner_size:
            b = {prior.xmin + v[0] * d.xmin * pw, prior.ymin + v[1] * d.ymin * ph, prior.xmax + v[2] * d.xmax * pw,
                 prior.ymax + v[3] * d.ymax * ph};
            break;
        case CodeType::center_size: {
            // The centre shifts in units of the prior's size and the size changes by an
            // exponential. A prior from 0.2 to 0.6 with variance 0.1 and offset 1 moves its centre
            // from 0.4 to 0.44. A size offset of 0 gives a factor of 1, so the box runs from 0.24
            // to 0.64.
            const float cx = v[0] * d.xmin * pw + (prior.xmin + prior.xmax) / 2;
            const float cy = v[1] * d.ymin * ph + (prior.ymin + prior.ymax) / 2;
            const float w = std::exp(v[2] * d.xmax) * pw, h = std::exp(v[3] * d.ymax) * ph;
            b = {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
            break;
        }
    }
    // Clipping here changes the boxes that suppression compares, whereas clip_after touches only
    // the rows written out.
    if (s.clip_before) b = {std::clamp(b.xmin, 0.f, 1.f), std::clamp(b.ymin, 0.f, 1.f), std::clamp(b.xmax, 0.f, 1.f),
                            std::clamp(b.ymax, 0.f, 1.f)};
    return b;
}

float box_area(const Box& b, bool normalized) {
    if (b.xmax < b.xmin || b.ymax < b.ymin) return 0;
    // Pixel coordinates include both edges, so a box from 0 to 9 is 10 wide; normalized ones are
    // plain distances.
    const float extra = normalized ? 0.0f : 1.0f;
    return (b.xmax - b.xmin + extra) * (b.ymax - b.ymin + extra);
}

float overlap(const Box& a, const Box& b, bool normalized) {
    if (b.xmin > a.xmax || b.xmax < a.xmin || b.ymin > a.ymax || b.ymax < a.ymin) return 0;
    const Box i{std::max(a.xmin, b.xmin), std::max(a.ymin, b.ymin), std::min(a.xmax, b.xmax), std::min(a.ymax, b.ymax)};
    const float extra = normalized ? 0.0f : 1.0f;
    const float w = i.xmax - i.xmin + extra, h = i.ymax - i.ymin + extra;
    // Normalized boxes that merely touch stop here, as do boxes of zero width, which could
    // otherwise lead to a division of 0 by 0.
    if (w <= 0 || h <= 0) return 0;
    const float inter = w * h;
    // Intersection over union: two boxes of area 100 that share 50 give 50 / 150, a third.
    return inter / (box_area(a, normalized) + box_area(b, normalized) - inter);
}

// Indices of the boxes kept for one class, best score first.
std::vector<int64_t> suppress(const DetectionSettings& s, const std::vector<Box>& boxes, const float* scores,
                              int64_t stride) {
    // The scores of all classes lie side by side for each prior. The caller passes a pointer to
    // one class and the class count as stride, so p * stride reaches that class's score for prior
    // p.
    std::vector<std::pair<float, int64_t>> candidates;
    for (int64_t p = 0; p < s.priors; ++p)
        if (scores[p * stride] > s.confidence_threshold) candidates.emplace_back(scores[p * stride], p);
    // A stable sort leaves equal scores in prior order, so ties resolve the same way at each run.
    std::stable_sort(candidates.begin(), candidates.end(), [](auto& a, auto& b) { return a.first > b.first; });
    // This limit applies before suppression, so fewer than top_k boxes may survive.
    if (s.top_k > -1 && size_t(s.top_k) < candidates.size()) candidates.resize(size_t(s.top_k));
    std::vector<int64_t> kept;
    for (const auto& [score, p] : candidates) {
        bool keep = true;
        // Only kept boxes suppress others: if the best box removes a second one, a third that
        // overlaps just the second stays.
        for (int64_t k : kept)
            if (overlap(boxes[size_t(p)], boxes[size_t(k)], s.normalized) > s.nms_threshold) {
                keep = false;
                break;
            }
        if (keep) kept.push_back(p);
    }
    return kept;
}

std::vector<Tensor> run_detection_output(const DetectionSettings& s, const std::vector<const Tensor*>& in) {
    const float* loc = in[0]->data.data();
    const float* conf = in[1]->data.data();
    const float* prior = in[2]->data.data();
    const int64_t prior_size = s.normalized ? 4 : 5, offset = s.normalized ? 0 : 1;
    // The number of floats in one prior batch: the boxes, followed by a variance row unless the
    // offsets already include the variances.
    const int64_t prior_block = s.priors * prior_size * (s.variance_in_target ? 1 : 2);
    // Rows that no detection fills keep these zeros, apart from the end marker.
    Tensor out{{1, 1, s.rows, 7}, std::vector<float>(size_t(s.rows * 7), 0.0f)};
    int64_t count = 0;
    for (int64_t i = 0; i < s.images; ++i) {
        // A single batch of priors serves all images.
        const float* pri = prior + (s.prior_batches == 1 ? 0 : i) * prior_block;
        // Decoded boxes per location class.
        std::vector<std::vector<Box>> boxes(size_t(s.loc_classes), std::vector<Box>(size_t(s.priors)));
        for (int64_t p = 0; p < s.priors; ++p) {
            const float* pb = pri + p * prior_size + offset;
            // Variances follow the whole block of boxes and take four values per prior, even where
            // a box takes five.
            const float* var = pri + s.priors * prior_size + p * 4;
            for (int64_t c = 0; c < s.loc_classes; ++c) {
                // Offsets are ordered by image, prior and location class. With 100 priors and one
                // location class, prior 5 of image 1 starts at 105 * 4 = 420.
                const float* d = loc + ((i * s.priors + p) * s.loc_classes + c) * 4;
                boxes[size_t(c)][size_t(p)] = decode(s, {pb[0], pb[1], pb[2], pb[3]}, var, {d[0], d[1], d[2], d[3]});
            }
        }
        const float* scores = conf + i * s.priors * s.classes;
        // The map is ordered by class, so an image's rows come out by rising class number and by
        // falling score within a class.
        std::map<int64_t, std::vector<int64_t>> kept;
        size_t total = 0;
        for (int64_t c = 0; c < s.classes; ++c) {
            // A background label of -1 matches no class, so then none is skipped.
            if (c == s.background) continue;
            kept[c] = suppress(s, boxes[size_t(s.share_location ? 0 : c)], scores + c, s.classes);
            total += kept[c].size();
        }
        // This limit spans the classes of one image: the survivors are ranked together by score
        // and the weakest dropped.
        if (s.keep_top_k > -1 && total > size_t(s.keep_top_k)) {
            std::vector<std::pair<float, std::pair<int64_t, int64_t>>> ranked;
            for (const auto& [c, list] : kept)
                for (int64_t p : list) ranked.push_back({scores[p * s.classes + c], {c, p}});
            std::stable_sort(ranked.begin(), ranked.end(), [](auto& a, auto& b) { return a.first > b.first; });
            ranked.resize(size_t(s.keep_top_k));
            kept.clear();
            // Refilling in ranked order keeps each class's list best first.
            for (const auto& r : ranked) kept[r.second.first].push_back(r.second.second);
        }
        for (const auto& [c, list] : kept)
            for (int64_t p : list) {
                // Taken by value, so clipping leaves the decoded box unchanged for other classes
                // that share it.
                Box b = boxes[size_t(s.share_location ? 0 : c)][size_t(p)];
                if (s.clip_after) b = {std::clamp(b.xmin, 0.f, 1.f), std::clamp(b.ymin, 0.f, 1.f),
                                       std::clamp(b.xmax, 0.f, 1.f), std::clamp(b.ymax, 0.f, 1.f)};
                float* row = out.data.data() + count * 7;
                row[0] = float(i);
                // With decrease_label class 1 is reported as 0, while the score is still looked up
                // under the original number.
                row[1] = float(s.decrease_label ? c - 1 : c);
                row[2] = scores[p * s.classes + c];
                row[3] = b.xmin;
                row[4] = b.ymin;
                row[5] = b.xmax;
                row[6] = b.ymax;
                ++count;
            }
    }
    // The row after the last detection says where the detections end.
    if (count < s.rows) out.data[size_t(count * 7)] = -1;
    // A full table has no end marker, so a reader must also stop at the row count.
    return {std::move(out)};
}

HostKernel detection_output_kernel(const LayerContext& ctx) {
    const DetectionSettings s = detection_settings(ctx);
    // The settings are captured by value, so the kernel does not depend on the context once it is
    // built.
    return [s](const std::vector<const Tensor*>& inputs) { return run_detection_output(s, inputs); };
}

}  // namespace

std::vector<LayerRule> detection_layer_rules() {
    return {
        {"PriorBoxClustered", infer_prior_box_clustered},
        {"DetectionOutput", infer_detection_output, nullptr, detection_output_kernel},
    };
}

}  // namespace vexmoro::inference
