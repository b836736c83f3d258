// Convolution, GroupConvolution and MaxPool over any number of spatial axes. Paddings are resolved to
// explicit numbers here, so the runtime's own rules for "same" padding and ceil rounding never apply.
#include <algorithm>

#include "common/inference/ir_layers.hpp"

namespace vexmoro::inference {

namespace {

// One convolution or pooling window with its padding mode and rounding already worked into the
// pads. Each list holds one entry per spatial axis, and out_spatial holds the output sizes that
// follow.
struct Window {
    std::vector<int64_t> kernel, strides, dilations, pads_begin, pads_end;
    Shape out_spatial;
};

// Resolves the window over the input's spatial axes (those after batch and channels).
Window resolve_window(const LayerContext& ctx, const Shape& in, std::vector<int64_t> kernel, bool ceil) {
    // Callers must have checked that there are at least three axes; with fewer than two this
    // unsigned subtraction would wrap.
    const size_t n = in.size() - 2;
    Window w;
    w.kernel = std::move(kernel);
    w.strides = ctx.attr_ints("strides", std::vector<int64_t>(n, 1));
    w.dilations = ctx.attr_ints("dilations", std::vector<int64_t>(n, 1));
    w.pads_begin = ctx.attr_ints("pads_begin", std::vector<int64_t>(n, 0));
    w.pads_end = ctx.attr_ints("pads_end", std::vector<int64_t>(n, 0));
    // The loop below indexes all five lists by the same k, so their lengths must agree first.
    for (const auto* list : {&w.kernel, &w.strides, &w.dilations, &w.pads_begin, &w.pads_end})
        if (list->size() != n)
            ctx.fail("its kernel, strides, dilations or pads do not have one entry per spatial axis of " +
                     shape_string(in));
    std::string pad = ctx.attr("auto_pad", "explicit");
    std::transform(pad.begin(), pad.end(), pad.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (size_t k = 0; k < n; ++k) {
        const int64_t size = in[k + 2], s = w.strides[k];
        if (s <= 0 || w.dilations[k] <= 0 || w.kernel[k] <= 0) ctx.fail("its kernel, strides and dilations must be positive");
        // Every number here comes from the file: sums and products are checked.
        const int64_t extent = checked_add(checked_mul(w.kernel[k] - 1, w.dilations[k]), 1);
        if (pad == "same_upper" || pad == "same_lower") {
            // Same padding aims at size / stride outputs, rounded up, and pads just enough to
            // reach them. Size 7, stride 2 and extent 3 give 4 outputs and a total of 3 * 2 + 3 -
            // 7 = 2. With a stride larger than the extent the total can come out negative, hence
            // the floor of 0.
            const int64_t out = size / s + (size % s ? 1 : 0);
            const int64_t total = std::max<int64_t>(checked_sub(checked_add(checked_mul(out - 1, s), extent), size), 0);
            const int64_t small = total / 2;
            // An odd total puts the extra cell at the end for same_upper and at the beginning for
            // same_lower: 3 splits into 1 and 2, or into 2 and 1.
            w.pads_begin[k] = pad == "same_upper" ? small : total - small;
            w.pads_end[k] = total - w.pads_begin[k];
        } else if (pad == "valid") {
            // Pads stated in the file are overridden in this mode.
            w.pads_begin[k] = w.pads_end[k] = 0;
        } else if (pad != "explicit" && pad != "notset") {
            // The modes explicit and notset get past this branch and keep the pads read from the
            // attributes.
            ctx.fail("the padding mode '" + pad + "' is not supported");
        }
        const int64_t padded = checked_add(checked_add(size, w.pads_begin[k]), w.pads_end[k]);
        // The span is how far the window can slide. The extent includes dilation gaps: kernel 3
        // with dilation 2 covers (3 - 1) * 2 + 1 = 5 cells. A span of 0 still gives one output.
        const int64_t span = checked_sub(padded, extent);
        if (span < 0) ctx.fail("its window is larger than the padded input " + shape_string(in));
        // Size 6, kernel 3 and stride 2 without pads leave a span of 3: rounding down gives 2
        // outputs, ceil gives 3.
        const int64_t out = (ceil && span % s ? span / s + 1 : span / s) + 1;
        w.out_spatial.push_back(out);
        // Ceil rounding as the padding the last window needs, so the runtime rounds down to the same size.
        if (ceil) {
            // For that example the third window ends at 2 * 2 + 3 = 7, one cell past the 6
            // available, so one cell is added to the end pad. When the stride divides the span,
            // nothing is missing.
            const int64_t missing = checked_sub(checked_add(checked_mul(out - 1, s), extent), padded);
            w.pads_end[k] = checked_add(w.pads_end[k], std::max<int64_t>(missing, 0));
        }
    }
    return w;
}

std::vector<OnnxAttribute> window_attributes(const Window& w) {
    // ONNX lists the begin pads of all axes before the end pads: begins [1, 0] and ends [2, 0]
    // become [1, 0, 2, 0].
    std::vector<int64_t> pads = w.pads_begin;
    pads.insert(pads.end(), w.pads_end.begin(), w.pads_end.end());
    return {{"kernel_shape", w.kernel}, {"strides", w.strides}, {"dilations", w.dilations}, {"pads", pads}};
}

// Weights as the runtime wants them: [O, I/G, k...], from [O, I, k...] or (grouped) [G, O/G, I/G, k...].
Shape conv_weight_shape(const LayerContext& ctx, bool grouped) {
    const Shape& in = ctx.shape(0);
    const Shape& wt = ctx.shape(1);
    if (in.size() < 3) ctx.fail("its input " + shape_string(in) + " has no spatial axes");
    // Grouped weights have one axis more than the input, the group count in front.
    if (wt.size() != in.size() + (grouped ? 1 : 0))
        ctx.fail("its weights " + shape_string(wt) + " do not fit its input " + shape_string(in));
    if (!grouped) {
        if (wt[1] != in[1]) ctx.fail("its weights " + shape_string(wt) + " expect " + std::to_string(wt[1]) +
                                     " input channels, the input " + shape_string(in) + " has " + std::to_string(in[1]));
        return wt;
    }
    const int64_t channels = checked_mul(wt[0], wt[2]);
    if (channels != in[1])
        ctx.fail("its weights " + shape_string(wt) + " expect " + std::to_string(channels) +
                 " input channels, the input " + shape_string(in) + " has " + std::to_string(in[1]));
    // Groups and outputs per group merge into one axis: for an input of 8 channels, [2, 8, 4, 3,
    // 3] becomes [16, 4, 3, 3].
    Shape flat = {checked_mul(wt[0], wt[1])};
    flat.insert(flat.end(), wt.begin() + 2, wt.end());
    return flat;
}

template <bool Grouped>
void infer_convolution(LayerContext& ctx) {
    ctx.require_inputs(2, 2);
    const Shape weights = conv_weight_shape(ctx, Grouped);
    // The kernel size is read off the weights' shape, not from an attribute.
    const Window w = resolve_window(ctx, ctx.shape(0), Shape(weights.begin() + 2, weights.end()), false);
    Shape out = {ctx.shape(0)[0], weights[0]};
    out.insert(out.end(), w.out_spatial.begin(), w.out_spatial.end());
    ctx.set_output(ElementType::f32, out);
}

template <bool Grouped>
void emit_convolution(const LayerContext& ctx, OnnxEmitter& out) {
    const Shape weights = conv_weight_shape(ctx, Grouped);
    // The window is resolved again from the same context as in infer, so the attributes written
    // here agree with the shape inferred there.
    const Window w = resolve_window(ctx, ctx.shape(0), Shape(weights.begin() + 2, weights.end()), false);
    std::string weight_name;
    if (!Grouped) {
        weight_name = out.float_input(1);
    } else if (const HostTensor* known = ctx.known(1)) {
        // Known weights are reshaped while building, which spares the graph a Reshape node. The
        // values keep their order, since the two merged axes are neighbours.
        weight_name = out.constant(known->converted(ElementType::f32).reshaped(weights));
    } else {
        weight_name = out.temporary();
        out.node("Reshape", {out.float_input(1), out.constant(weights)}, {weight_name});
    }
    auto attributes = window_attributes(w);
    // The group count comes from the original weights' shape; the flattened one starts with the
    // output channels.
    attributes.push_back({"group", Grouped ? ctx.shape(1)[0] : int64_t(1)});
    out.node("Conv", {out.float_input(0), weight_name}, {out.output(0)}, attributes);
}

Window pool_window(const LayerContext& ctx) {
    const Shape& in = ctx.shape(0);
    if (in.size() < 3) ctx.fail("its input " + shape_string(in) + " has no spatial axes");
    const std::string rounding = ctx.attr("rounding_type", "floor");
    if (rounding != "floor" && rounding != "ceil") ctx.fail("the rounding type '" + rounding + "' is not supported");
    // Both infer and emit come through here, so they share one rounding. The kernel has no
    // fallback: a MaxPool without it fails.
    return resolve_window(ctx, in, ctx.attr_ints("kernel"), rounding == "ceil");
}

void infer_max_pool(LayerContext& ctx) {
    ctx.require_inputs(1, 1);
    const Window w = pool_window(ctx);
    Shape out = {ctx.shape(0)[0], ctx.shape(0)[1]};
    out.insert(out.end(), w.out_spatial.begin(), w.out_spatial.end());
    ctx.set_output(ElementType::f32, out);
    // The indices output of the newer MaxPool has the same shape; no layer of ours reads it.
    if (ctx.layer.outputs.size() > 1) ctx.set_output(ElementType::i64, out);
}

void emit_max_pool(const LayerContext& ctx, OnnxEmitter& out) {
    // Only output 0 is written to the graph, even when infer has also set the indices output.
    out.node("MaxPool", {out.float_input(0)}, {out.output(0)}, window_attributes(pool_window(ctx)));
}

}  // namespace

std::vector<LayerRule> conv_layer_rules() {
    return {
        {"Convolution", infer_convolution<false>, emit_convolution<false>},
        {"GroupConvolution", infer_convolution<true>, emit_convolution<true>},
        {"MaxPool", infer_max_pool, emit_max_pool},
    };
}

}  // namespace vexmoro::inference
