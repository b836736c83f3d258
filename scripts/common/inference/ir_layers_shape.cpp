// Layers that move or pick values without arithmetic: Reshape, Squeeze, Unsqueeze, ShapeOf, Transpose,
// StridedSlice and Concat. Their shape arguments must be known while building; every output shape is
// then fixed, so the runtime gets plain Reshape, Transpose, Slice and Concat nodes.
#include <algorithm>

#include "common/inference/ir_layers.hpp"

namespace vexmoro::inference {

namespace {

// Output shape from a layer that only regroups its input's values.
void set_regrouped(LayerContext& ctx, const Shape& out) {
    // Regrouping neither adds nor drops values, so the element counts must agree: {2, 3} may
    // become {3, 2} or {6}, but not {4}.
    if (element_count(out) != element_count(ctx.shape(0)))
        ctx.fail("it cannot give the " + std::to_string(element_count(ctx.shape(0))) + " values of " +
                 shape_string(ctx.shape(0)) + " the shape " + shape_string(out));
    if (ctx.known(0)) {
        fold_count(out);
        return ctx.set_known_output(ctx.known(0)->reshaped(out));
    }
    ctx.set_output(ctx.input(0).type, out);
}

// Shared by Reshape, Squeeze and Unsqueeze. It needs only the shape that inference settled, so
// axis lists and open sizes are not interpreted again. If the shape did not change, the output is
// just another name for the input.
void emit_regrouped(const LayerContext& ctx, OnnxEmitter& out) {
    if (ctx.outputs[0].shape == ctx.shape(0)) return out.alias(0, 0);
    out.node("Reshape", {out.input(0), out.constant(ctx.outputs[0].shape)}, {out.output(0)});
}

// Resolves the target in two steps: copy or check the given sizes, then compute the one left open
// as -1. With `special_zero`, input {2, 3, 4} and target {0, -1} copy the 2 and leave 24 / 2 = 12,
// giving {2, 12}. Without it, a 0 is a real size of zero.
void infer_reshape(LayerContext& ctx) {
    ctx.require_inputs(2, 2);
    const auto target = ctx.require_known(1, "target shape").as_ints();
    const bool special_zero = ctx.attr_bool("special_zero", false);
    const Shape& in = ctx.shape(0);
    Shape out(target.size());
    int64_t open = -1;
    for (size_t k = 0; k < target.size(); ++k) {
        int64_t d = target[k];
        if (d == 0 && special_zero) {
            if (k >= in.size()) ctx.fail("its target " + shape_string(target) + " copies an axis the input lacks");
            d = in[k];
        }
        if (d == -1) {
            if (open >= 0) ctx.fail("its target " + shape_string(target) + " leaves more than one axis open");
            open = int64_t(k);
            continue;
        }
        if (d < 0) ctx.fail("its target " + shape_string(target) + " has a negative size");
        out[k] = d;
    }
    // The open axis still holds the 0 it was created with, which would make the product 0, so it
    // is removed before counting.
    Shape fixed = out;
    if (open >= 0) fixed.erase(fixed.begin() + open);
    int64_t known_count = 0;
    // The target comes from the model and its product may overflow; the number error is turned
    // into a failure that names this layer's target.
    try {
        known_count = element_count(fixed);
    } catch (const IrNumberError&) {
        ctx.fail("its target " + shape_string(target) + " has more elements than 64 bits can count");
    }
    if (open >= 0) {
        // The zero test must come first, as it guards the remainder and the division below. Beside
        // a zero size, no single value of the open axis could be derived anyway.
        if (known_count == 0 || element_count(in) % known_count != 0)
            ctx.fail("it cannot give the values of " + shape_string(in) + " the shape " + shape_string(target));
        out[size_t(open)] = element_count(in) / known_count;
    }
    // With no open axis, this is where a target of the wrong element count is refused.
    set_regrouped(ctx, out);
}

void infer_squeeze(LayerContext& ctx) {
    ctx.require_inputs(1, 2);
    const Shape& in = ctx.shape(0);
    // Marking axes first and building the shape afterwards keeps the indices valid while axes are
    // dropped, and makes an axis named twice harmless.
    std::vector<bool> drop(in.size(), false);
    // A given list removes just the axes it names, so an empty list removes none. Without the
    // second input, each axis of size 1 goes.
    if (ctx.input_count() == 2) {
        for (int64_t axis : ctx.require_known(1, "axes").as_ints()) {
            const int64_t a = ctx.normalize_axis(axis, int64_t(in.size()));
            if (in[size_t(a)] != 1)
                ctx.fail("it cannot remove the axis " + std::to_string(axis) + " of size " +
                         std::to_string(in[size_t(a)]));
            drop[size_t(a)] = true;
        }
    } else {
        for (size_t k = 0; k < in.size(); ++k) drop[k] = in[k] == 1;
    }
    Shape out;
    for (size_t k = 0; k < in.size(); ++k)
        if (!drop[k]) out.push_back(in[k]);
    set_regrouped(ctx, out);
}

void infer_unsqueeze(LayerContext& ctx) {
    ctx.require_inputs(2, 2);
    const Shape& in = ctx.shape(0);
    const auto axes = ctx.require_known(1, "axes").as_ints();
    // The axes count positions in the output, so they are normalized against the output's rank.
    // Input {3, 4} with axes {0, 2} has output rank 4 and becomes {1, 3, 1, 4}.
    const int64_t rank = int64_t(in.size() + axes.size());
    std::vector<bool> added(size_t(rank), false);
    for (int64_t axis : axes) {
        const int64_t a = ctx.normalize_axis(axis, rank);
        // A repeated axis would set fewer flags than `rank` allows for, and the loop below would
        // then read past the end of the input's shape.
        if (added[size_t(a)]) ctx.fail("it adds the axis " + std::to_string(axis) + " twice");
        added[size_t(a)] = true;
    }
    Shape out;
    size_t next = 0;
    for (int64_t k = 0; k < rank; ++k) out.push_back(added[size_t(k)] ? 1 : in[next++]);
    set_regrouped(ctx, out);
}

// Input shapes are fixed while building, so the answer is known even when the input's values are
// not. That is why the rule table gives this layer no emitter.
void infer_shape_of(LayerContext& ctx) {
    ctx.require_inputs(1, 1);
    const std::string type_name = ctx.attr("output_type", "i64");
    const auto type = element_type_from_name(type_name);
    if (!type || (*type != ElementType::i64 && *type != ElementType::i32))
        ctx.fail("the output type '" + type_name + "' is not supported");
    const Shape& in = ctx.shape(0);
    ctx.set_known_output(HostTensor::of_ints(*type, {int64_t(in.size())}, std::vector<int64_t>(in.begin(), in.end())));
}

// Values of `in` gathered along each axis from start by step, into `out_shape` (same rank).
HostTensor gather_strided(const HostTensor& in, const Shape& out_shape, const std::vector<int64_t>& start,
                          const std::vector<int64_t>& step, const std::vector<size_t>& axis_of = {}) {
    // `start` and `step` are indexed by output axis, and `axis_of` names the input axis that an
    // output axis walks along. When it is empty, the axes correspond one to one.
    const size_t rank = out_shape.size();
    const size_t n = size_t(fold_count(out_shape));
    HostTensor out;
    out.type = in.type;
    out.shape = out_shape;
    if (in.is_float()) out.floats.resize(n);
    else out.ints.resize(n);
    // Every index below is one of the input's, so with values to pick the strides fit.
    if (n == 0) return out;
    // Row-major strides: an input of shape {2, 3, 4} gets {12, 4, 1}.
    std::vector<size_t> in_strides(in.shape.size(), 1);
    for (size_t k = in.shape.size(); k-- > 1;) in_strides[k - 1] = in_strides[k] * size_t(in.shape[k]);
    // Splits each output position into coordinates, last axis first, and maps them to an input
    // offset. Transposing {2, 3} into {3, 2}, position 3 is row 1, column 1, which reads offset 1
    // * 3 + 1 = 4.
    for (size_t i = 0; i < n; ++i) {
        size_t rest = i, index = 0;
        for (size_t k = rank; k-- > 0;) {
            const int64_t coord = int64_t(rest % size_t(out_shape[k]));
            rest /= size_t(out_shape[k]);
            const size_t axis = axis_of.empty() ? k : axis_of[k];
            // The sum is formed in signed arithmetic because a step may be negative: start 3, step
            // -1 and coordinate 2 give index 1. Callers must keep it within the axis, as it is not
            // checked here.
            index += size_t(start[k] + coord * step[k]) * in_strides[axis];
        }
        if (in.is_float()) out.floats[i] = in.floats[index];
        else out.ints[i] = in.ints[index];
    }
    return out;
}

// Used by both inference and emission, so the shape and the Transpose node follow the same order.
std::vector<int64_t> transpose_order(const LayerContext& ctx) {
    const size_t rank = ctx.shape(0).size();
    auto perm = ctx.require_known(1, "order").as_ints();
    // An empty order means the axes reversed: rank 3 gives {2, 1, 0}.
    if (perm.empty()) {
        for (size_t k = rank; k-- > 0;) perm.push_back(int64_t(k));
        return perm;
    }
    std::vector<bool> seen(rank, false);
    if (perm.size() != rank) ctx.fail("its order " + shape_string(perm) + " does not fit the rank " + std::to_string(rank));
    for (auto& p : perm) {
        p = ctx.normalize_axis(p, int64_t(rank));
        // With the length equal to the rank and no repeats, the order is a true permutation, so
        // each input axis is used once.
        if (seen[size_t(p)]) ctx.fail("its order " + shape_string(perm) + " names an axis twice");
        seen[size_t(p)] = true;
    }
    return perm;
}

void infer_transpose(LayerContext& ctx) {
    ctx.require_inputs(2, 2);
    const auto perm = transpose_order(ctx);
    Shape out;
    // Output axis k takes the size of input axis `perm[k]`: {2, 3, 4} with order {2, 0, 1} becomes
    // {4, 2, 3}.
    for (int64_t p : perm) out.push_back(ctx.shape(0)[size_t(p)]);
    if (const HostTensor* in = ctx.known(0)) {
        std::vector<size_t> axis_of(perm.begin(), perm.end());
        return ctx.set_known_output(
            gather_strided(*in, out, std::vector<int64_t>(out.size(), 0), std::vector<int64_t>(out.size(), 1), axis_of));
    }
    ctx.set_output(ctx.input(0).type, out);
}

void emit_transpose(const LayerContext& ctx, OnnxEmitter& out) {
    out.node("Transpose", {out.input(0)}, {out.output(0)}, {{"perm", transpose_order(ctx)}});
}

void infer_concat(LayerContext& ctx) {
    if (ctx.input_count() == 0) ctx.fail("it has no inputs");
    const Shape& first = ctx.shape(0);
    const int64_t axis = ctx.normalize_axis(ctx.attr_int("axis"), int64_t(first.size()));
    Shape out = first;
    // Starts at 0 because the loop below adds the size of each input, the first one included.
    out[size_t(axis)] = 0;
    bool all_known = true, floating = false;
    for (size_t i = 0; i < ctx.input_count(); ++i) {
        const Shape& s = ctx.shape(i);
        bool fits = s.size() == first.size();
        // `fits` is tested before the index, so a different rank ends the loop before `first` is
        // read out of range.
        for (size_t k = 0; fits && k < s.size(); ++k) fits = int64_t(k) == axis || s[k] == first[k];
        if (!fits) ctx.fail("its inputs " + shape_string(first) + " and " + shape_string(s) + " do not fit together");
        // Checked, because sizes that are valid one by one may overflow when added.
        out[size_t(axis)] = checked_add(out[size_t(axis)], s[size_t(axis)]);
        all_known = all_known && ctx.known(i);
        floating = floating || is_floating(ctx.input(i).type);
    }
    if (!all_known) return ctx.set_output(floating ? ElementType::f32 : ElementType::i64, out);
    // Known inputs are joined here: outer blocks before the axis, each input's slab in turn. With
    // any values at all, every axis before the join is at least 1, so `outer` is at most their number.
    const size_t total = size_t(fold_count(out));
    HostTensor joined;
    // Folding takes the type of the first input and converts the others to it, whereas the
    // run-time path becomes f32 if one input is floating.
    joined.type = ctx.known(0)->type;
    joined.shape = out;
    // Must return before the division by `outer`, which can be 0 when there are no values.
    if (total == 0) return ctx.set_known_output(std::move(joined));
    const size_t outer = size_t(element_count(Shape(first.begin(), first.begin() + axis)));
    std::vector<HostTensor> parts;
    for (size_t i = 0; i < ctx.input_count(); ++i) parts.push_back(ctx.known(i)->converted(joined.type));
    if (joined.is_float()) joined.floats.reserve(total);
    else joined.ints.reserve(total);
    for (size_t o = 0; o < outer; ++o)
        for (const HostTensor& t : parts) {
            // Slabs differ in length between inputs. Joining {2, 3} and {2, 1} on axis 1 gives
            // `outer` 2 and slabs of 3 and 1, so the result holds three values of the first, one
            // of the second, then the same again.
            const size_t slab = t.size() / outer, from = o * slab;
            if (joined.is_float())
                joined.floats.insert(joined.floats.end(), t.floats.begin() + long(from), t.floats.begin() + long(from + slab));
            else
                joined.ints.insert(joined.ints.end(), t.ints.begin() + long(from), t.ints.begin() + long(from + slab));
        }
    ctx.set_known_output(std::move(joined));
}

void emit_concat(const LayerContext& ctx, OnnxEmitter& out) {
    const bool floating = is_floating(ctx.outputs[0].type);
    std::vector<std::string> inputs;
    // ONNX Concat needs one common type, so a floating output sends integer inputs through
    // `float_input` as well.
    for (size_t i = 0; i < ctx.input_count(); ++i) inputs.push_back(floating ? out.float_input(i) : out.input(i));
    const int64_t axis = ctx.normalize_axis(ctx.attr_int("axis"), int64_t(ctx.shape(0).size()));
    out.node("Concat", inputs, {out.output(0)}, {{"axis", axis}});
}

// StridedSlice resolved against the input's fixed shape: per input axis a start, a step and a length,
// and the output shape after new axes are added and shrunk axes dropped.
struct SlicePlan {
    // These describe the slice before regrouping: a shrunk axis still has length 1 here, and a new
    // axis has no entry.
    std::vector<int64_t> start, step, length;  // one per input axis
    Shape out;
};

// Entries of begin, end, stride and the masks belong to slice positions, not input axes. `axis`
// tracks the input separately, since an ellipsis may cover several axes and a new axis covers
// none. Inference and emission both call this, so they work from the same plan.
SlicePlan plan_strided_slice(const LayerContext& ctx) {
    const Shape& in = ctx.shape(0);
    const auto begin = ctx.require_known(1, "begin").as_ints();
    const auto end = ctx.require_known(2, "end").as_ints();
    std::vector<int64_t> stride(begin.size(), 1);
    if (ctx.input_count() == 4) stride = ctx.require_known(3, "stride").as_ints();
    if (end.size() != begin.size() || stride.size() != begin.size())
        ctx.fail("its begin, end and stride differ in length");
    auto mask = [&](const char* key) {
        auto m = ctx.attr_ints(key, {});
        // Missing mask entries count as 0. Entries beyond the length of begin are kept but not
        // read.
        m.resize(std::max(m.size(), begin.size()), 0);
        return m;
    };
    const auto begin_mask = mask("begin_mask"), end_mask = mask("end_mask"), new_axis = mask("new_axis_mask"),
               shrink = mask("shrink_axis_mask"), ellipsis = mask("ellipsis_mask");
    // Counted ahead of the main loop because an ellipsis must know how many axes the other entries
    // take, including those after it. For rank 4 with an ellipsis and one slice, `consumed` is 1
    // and the ellipsis covers 3.
    size_t consumed = 0, ellipses = 0;
    for (size_t i = 0; i < begin.size(); ++i) {
        if (ellipsis[i]) ++ellipses;
        else if (!new_axis[i]) ++consumed;
    }
    if (ellipses > 1) ctx.fail("it has more than one ellipsis");
    // Also keeps the unsigned subtraction for the ellipsis from wrapping and `in[axis]` within the
    // shape.
    if (consumed > in.size()) ctx.fail("it slices more axes than the input's " + std::to_string(in.size()));

    SlicePlan plan;
    size_t axis = 0;
    auto whole_axis = [&] {
        plan.start.push_back(0);
        plan.step.push_back(1);
        plan.length.push_back(in[axis]);
        plan.out.push_back(in[axis]);
        ++axis;
    };
    for (size_t i = 0; i < begin.size(); ++i) {
        if (ellipsis[i]) {
            for (size_t n = in.size() - consumed; n > 0; --n) whole_axis();
            continue;
        }
        if (new_axis[i]) {
            // `axis` stays where it is, since a new axis uses up none of the input.
            plan.out.push_back(1);
            continue;
        }
        const int64_t size = in[axis];
        const int64_t s = stride[i];
        if (s == 0) ctx.fail("its stride is 0");
        int64_t first, count;
        if (shrink[i]) {
            // A shrunk axis picks one index and fails if it is out of range, where a normal slice
            // would be clamped. Its end is ignored, and nothing is added to `plan.out`.
            first = begin[i] < 0 ? begin[i] + size : begin[i];
            if (first < 0 || first >= size) ctx.fail("it picks the index " + std::to_string(begin[i]) +
                                                     " of an axis of size " + std::to_string(size));
            count = 1;
        } else {
            // Going backwards, the limits shift down by one, so that -1 can mean just before the
            // first element. `lo` does not exceed `hi` even for an axis of size 0, as `std::clamp`
            // requires.
            const int64_t lo = s > 0 ? 0 : -1, hi = s > 0 ? size : size - 1;
            auto clamp_index = [&](int64_t v) { return std::clamp(v < 0 ? v + size : v, lo, hi); };
            first = begin_mask[i] ? (s > 0 ? 0 : size - 1) : clamp_index(begin[i]);
            // A masked end bypasses `clamp_index`, which would take -1 for the last element
            // instead of the position before the first.
            const int64_t last = end_mask[i] ? (s > 0 ? size : -1) : clamp_index(end[i]);
            const int64_t span = s > 0 ? last - first : first - last;
            // Unsigned, since the most negative stride has no positive twin in 64 bits.
            const uint64_t step = s > 0 ? uint64_t(s) : uint64_t(0) - uint64_t(s);
            // Rounds span / step up without adding to the span. On an axis of size 5, stride -2
            // from index 4 with a masked end has span 5 and count 1 + 4 / 2 = 3: indices 4, 2 and
            // 0.
            count = span > 0 ? int64_t(1 + uint64_t(span - 1) / step) : 0;
            plan.out.push_back(count);
        }
        plan.start.push_back(first);
        // One picked index takes no step, so the given stride is replaced.
        plan.step.push_back(shrink[i] ? 1 : s);
        plan.length.push_back(count);
        ++axis;
    }
    while (axis < in.size()) whole_axis();
    return plan;
}

void infer_strided_slice(LayerContext& ctx) {
    ctx.require_inputs(3, 4);
    const SlicePlan plan = plan_strided_slice(ctx);
    // Gathers with one output axis per input axis, as `gather_strided` expects here, and regroups
    // afterwards. New and shrunk axes have size 1, so the number of values is unchanged.
    if (const HostTensor* in = ctx.known(0))
        return ctx.set_known_output(gather_strided(*in, plan.length, plan.start, plan.step).reshaped(plan.out));
    ctx.set_output(ctx.input(0).type, plan.out);
}

void emit_strided_slice(const LayerContext& ctx, OnnxEmitter& out) {
    const SlicePlan plan = plan_strided_slice(ctx);
    std::vector<int64_t> starts, ends, axes, steps;
    for (size_t k = 0; k < plan.start.size(); ++k) {
        axes.push_back(int64_t(k));
        if (plan.length[k] == 0) {  // a start of -1 would read as the axis's last index
            starts.push_back(0);
            ends.push_back(0);
            steps.push_back(1);
            continue;
        }
        // One past the last index taken: an index of the axis and a step, so nothing here overflows.
        // A single index needs no step, and the runtime never sees an extreme one.
        const int64_t step = plan.length[k] == 1 ? 1 : plan.step[k];
        // Start 1, length 2 and step 3 end at 1 + 3 + 1 = 5. Start 4, length 3 and step -2 give
        // -1, which ONNX would count from the back of the axis, hence the replacement below.
        const int64_t last = plan.start[k] + (plan.length[k] - 1) * step + (step > 0 ? 1 : -1);
        starts.push_back(plan.start[k]);
        // Past the front of an axis when walking backwards: ONNX reads a very negative end as "through 0".
        ends.push_back(last < 0 ? INT64_MIN / 2 : last);
        steps.push_back(step);
    }
    // Slice keeps the rank, so new or shrunk axes need a Reshape afterwards. Shapes are compared
    // rather than masks: if one axis is added and another dropped with the same sizes left, no
    // second node is needed.
    const bool regroup = plan.out != plan.length;
    const std::string sliced = regroup ? out.temporary() : out.output(0);
    out.node("Slice", {out.input(0), out.constant(starts), out.constant(ends), out.constant(axes), out.constant(steps)},
             {sliced});
    if (regroup) out.node("Reshape", {sliced, out.constant(plan.out)}, {out.output(0)});
}

}  // namespace

// Squeeze and Unsqueeze differ from Reshape only in inference; once the output shape is fixed, the
// three emit the same way.
std::vector<LayerRule> shape_layer_rules() {
    return {
        {"Reshape", infer_reshape, emit_regrouped},
        {"Squeeze", infer_squeeze, emit_regrouped},
        {"Unsqueeze", infer_unsqueeze, emit_regrouped},
        {"ShapeOf", infer_shape_of},
        {"Transpose", infer_transpose, emit_transpose},
        {"Concat", infer_concat, emit_concat},
        {"StridedSlice", infer_strided_slice, emit_strided_slice},
    };
}

}  // namespace vexmoro::inference
