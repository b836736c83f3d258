// Element-wise arithmetic, activations, SoftMax, Convert and MatMul.
#include <cmath>

#include "common/inference/ir_layers.hpp"

namespace vexmoro::inference {

namespace {

// Flat index into a tensor of shape `from`, broadcast into `to`, for the multi-index of `flat` in `to`.
size_t broadcast_index(size_t flat, const Shape& to, const Shape& from) {
    // Works from the last axis to the first, peeling one coordinate at a time off `flat` by
    // remainder and division. Index 5 of a {2, 3} result is row 1, column 2: a {3} input gives
    // index 2, a {2, 1} input gives index 1. The divisions need non-zero sizes in `to`; callers
    // loop over the result's values, so an empty result does not get here.
    size_t index = 0, stride = 1;
    for (size_t k = to.size(); k-- > 0;) {
        const size_t coord = flat % size_t(to[k]);
        flat /= size_t(to[k]);
        // Axes are aligned at the right. Comparing sums instead of subtracting ranks keeps the
        // unsigned arithmetic from wrapping when `from` has the lower rank.
        const size_t fk = k + from.size();
        if (fk < to.size()) continue;  // `from` has no such leading axis
        const size_t dim = size_t(from[fk - to.size()]);
        // An axis of size 1 adds nothing, so its single value is repeated along the whole output
        // axis.
        if (dim != 1) index += coord * stride;
        stride *= dim;
    }
    return index;
}

// An element-wise operation on floating-point values and, exactly and checked, on whole numbers.
struct BinaryOp {
    // Floating-point values are computed in double and narrowed to float only when stored.
    double (*on_floats)(double, double);
    int64_t (*on_ints)(int64_t, int64_t);
};

// One floating operand makes the whole computation floating, and the result takes the type of the
// first floating operand. Two integer operands stay in 64-bit integers and keep the type of `a`.
HostTensor fold_binary(const HostTensor& a, const HostTensor& b, const Shape& out, const BinaryOp& op) {
    const size_t n = size_t(fold_count(out));
    if (a.is_float() || b.is_float()) {
        std::vector<float> values(n);
        for (size_t i = 0; i < n; ++i)
            values[i] = float(op.on_floats(a.at(broadcast_index(i, out, a.shape)), b.at(broadcast_index(i, out, b.shape))));
        return HostTensor::of_floats(a.is_float() ? a.type : b.type, out, std::move(values));
    }
    std::vector<int64_t> values(n);
    for (size_t i = 0; i < n; ++i)
        values[i] = op.on_ints(a.ints[broadcast_index(i, out, a.shape)], b.ints[broadcast_index(i, out, b.shape)]);
    return HostTensor::of_ints(a.type, out, std::move(values));
}

// The operation is a template argument, so each instantiation is an ordinary function that fits
// the rule table at the end.
template <const BinaryOp& Op>
void infer_binary(LayerContext& ctx) {
    ctx.require_inputs(2, 2);
    const std::string mode = ctx.attr("auto_broadcast", "numpy");
    // Stays empty when the shapes do not fit under either mode, so both cases share the failure
    // below. The later uses of `*out` rely on that failure not returning.
    std::optional<Shape> out;
    if (mode == "none") {
        if (ctx.shape(0) == ctx.shape(1)) out = ctx.shape(0);
    } else if (mode == "numpy") {
        out = broadcast_shapes(ctx.shape(0), ctx.shape(1));
    } else {
        ctx.fail("the broadcast mode '" + mode + "' is not supported");
    }
    if (!out) ctx.fail("the shapes " + shape_string(ctx.shape(0)) + " and " + shape_string(ctx.shape(1)) +
                       " do not broadcast");
    if (ctx.known(0) && ctx.known(1)) return ctx.set_known_output(fold_binary(*ctx.known(0), *ctx.known(1), *out, Op));
    // A result computed at run time is described as f32 or i64 only, while a folded one keeps its
    // operands' own type.
    const bool floating = is_floating(ctx.input(0).type) || is_floating(ctx.input(1).type);
    ctx.set_output(floating ? ElementType::f32 : ElementType::i64, *out);
}

double add(double a, double b) { return a + b; }
double subtract(double a, double b) { return a - b; }
double multiply(double a, double b) { return a * b; }
// These need static storage because `infer_binary` takes them by reference as template arguments.
constexpr BinaryOp kAddOp{add, checked_add};
constexpr BinaryOp kSubtractOp{subtract, checked_sub};
constexpr BinaryOp kMultiplyOp{multiply, checked_mul};

template <const char* Op>
void emit_binary(const LayerContext& ctx, OnnxEmitter& out) {
    // ONNX wants both operands of one type, so with a floating result an integer operand must go
    // through `float_input` too.
    if (is_floating(ctx.outputs[0].type))
        out.node(Op, {out.float_input(0), out.float_input(1)}, {out.output(0)});
    else
        out.node(Op, {out.input(0), out.input(1)}, {out.output(0)});
}
// Named arrays, since a string literal cannot be a template argument.
constexpr char kAdd[] = "Add";
constexpr char kSub[] = "Sub";
constexpr char kMul[] = "Mul";

// `F` receives alpha even where it ignores it, as `relu` does, so both activations share this
// rule. Only known floating values are folded; a known integer input falls through to an f32
// output computed at run time.
template <float (*F)(float, float)>
void infer_activation(LayerContext& ctx) {
    ctx.require_inputs(1, 1);
    if (const HostTensor* in = ctx.known(0); in && in->is_float()) {
        fold_count(in->shape);
        const float alpha = float(ctx.attr_float("alpha", 1.0));
        HostTensor out = *in;
        for (auto& v : out.floats) v = F(v, alpha);
        return ctx.set_known_output(std::move(out));
    }
    ctx.set_output(ElementType::f32, ctx.shape(0));
}

float relu(float x, float) { return x > 0 ? x : 0.0f; }
// For negative x the curve levels off towards -alpha: with alpha 1, x = -1 gives about -0.63.
float elu(float x, float alpha) { return x > 0 ? x : alpha * (std::exp(x) - 1.0f); }

void emit_relu(const LayerContext&, OnnxEmitter& out) { out.node("Relu", {out.float_input(0)}, {out.output(0)}); }

void emit_elu(const LayerContext& ctx, OnnxEmitter& out) {
    out.node("Elu", {out.float_input(0)}, {out.output(0)}, {{"alpha", float(ctx.attr_float("alpha", 1.0))}});
}

void infer_softmax(LayerContext& ctx) {
    ctx.require_inputs(1, 1);
    // The result is dropped here because emission works the axis out again from the same attribute
    // and rank.
    ctx.normalize_axis(ctx.attr_int("axis", 1), int64_t(ctx.shape(0).size()));
    ctx.set_output(ctx.input(0).type, ctx.shape(0));
}

void emit_softmax(const LayerContext& ctx, OnnxEmitter& out) {
    const int64_t axis = ctx.normalize_axis(ctx.attr_int("axis", 1), int64_t(ctx.shape(0).size()));
    out.node("Softmax", {out.float_input(0)}, {out.output(0)}, {{"axis", axis}});
}

ElementType destination_type(const LayerContext& ctx) {
    const std::string name = ctx.attr("destination_type");
    const auto type = element_type_from_name(name);
    if (!type) ctx.fail("the destination type '" + name + "' is not supported");
    return *type;
}

void infer_convert(LayerContext& ctx) {
    ctx.require_inputs(1, 1);
    const ElementType to = destination_type(ctx);
    // Folded values take the exact destination type, unlike the run-time result below.
    if (ctx.known(0)) {
        fold_count(ctx.shape(0));
        return ctx.set_known_output(ctx.known(0)->converted(to));
    }
    // At run time floating-point values are 32-bit and integers 64-bit, whatever their width in the file.
    ctx.set_output(is_floating(to) ? ElementType::f32 : ElementType::i64, ctx.shape(0));
}

void emit_convert(const LayerContext& ctx, OnnxEmitter& out) {
    // A change of width, such as i32 to i64, needs no node because both are carried alike at run
    // time. Only a step between integers and floating point becomes a Cast.
    if (is_floating(ctx.outputs[0].type) == is_floating(ctx.input(0).type)) return out.alias(0, 0);
    const OnnxType to = is_floating(ctx.outputs[0].type) ? OnnxType::float32 : OnnxType::int64;
    out.node("Cast", {out.input(0)}, {out.output(0)}, {{"to", int64_t(to)}});
}

// MatMul: numpy's matrix product, either input optionally transposed in its last two axes.
void infer_matmul(LayerContext& ctx) {
    ctx.require_inputs(2, 2);
    Shape a = ctx.shape(0), b = ctx.shape(1);
    if (a.empty() || b.empty()) ctx.fail("it cannot multiply a scalar");
    const bool a_vector = a.size() == 1, b_vector = b.size() == 1;
    // A vector on the left becomes one row, and one on the right becomes one column; the transpose
    // flags do not apply to them. So {3} times {2, 3, 4} is worked out as {1, 3} times {2, 3, 4}.
    if (a_vector) a.insert(a.begin(), 1);
    else if (ctx.attr_bool("transpose_a", false)) std::swap(a[a.size() - 1], a[a.size() - 2]);
    if (b_vector) b.push_back(1);
    else if (ctx.attr_bool("transpose_b", false)) std::swap(b[b.size() - 1], b[b.size() - 2]);
    if (a.back() != b[b.size() - 2])
        ctx.fail("the shapes " + shape_string(ctx.shape(0)) + " and " + shape_string(ctx.shape(1)) +
                 " cannot be multiplied");
    // Both shapes have at least two axes by now, so cutting off the last two is valid and leaves
    // an empty batch for plain matrices.
    auto batch = broadcast_shapes(Shape(a.begin(), a.end() - 2), Shape(b.begin(), b.end() - 2));
    if (!batch) ctx.fail("the batch axes of " + shape_string(ctx.shape(0)) + " and " + shape_string(ctx.shape(1)) +
                         " do not broadcast");
    Shape out = *batch;
    // The axis added for a vector is left out of the result: {3} times {2, 3, 4} gives batch {2}
    // plus the 4 columns, {2, 4}.
    if (!a_vector) out.push_back(a[a.size() - 2]);
    if (!b_vector) out.push_back(b.back());
    ctx.set_output(ElementType::f32, out);
}

// The input with its last two axes swapped: a known input is swapped here, others by a Transpose node.
std::string transposed_input(const LayerContext& ctx, OnnxEmitter& out, size_t i) {
    const Shape& s = ctx.shape(i);
    const size_t r = s.size();
    if (const HostTensor* known = ctx.known(i)) {
        // Converting first puts the values in `floats` even when the known input holds integers.
        // Callers must pass an input of at least two axes.
        const HostTensor t = known->converted(ElementType::f32);
        const size_t rows = size_t(s[r - 2]), cols = size_t(s[r - 1]), block = rows * cols;
        HostTensor swapped = t;
        std::swap(swapped.shape[r - 1], swapped.shape[r - 2]);
        // Swaps one matrix of the batch at a time: in a 2 by 3 block, row 0 column 1 moves from
        // offset 1 to offset 2. If a matrix has no values then `floats` is empty, so a zero
        // `block` cannot loop forever.
        for (size_t base = 0; base < t.floats.size(); base += block)
            for (size_t y = 0; y < rows; ++y)
                for (size_t x = 0; x < cols; ++x) swapped.floats[base + x * rows + y] = t.floats[base + y * cols + x];
        return out.constant(swapped);
    }
    std::vector<int64_t> perm(r);
    for (size_t k = 0; k < r; ++k) perm[k] = int64_t(k);
    std::swap(perm[r - 1], perm[r - 2]);
    const std::string name = out.temporary();
    out.node("Transpose", {out.float_input(i)}, {name}, {{"perm", perm}});
    return name;
}

void emit_matmul(const LayerContext& ctx, OnnxEmitter& out) {
    auto operand = [&](size_t i, const char* flag) {
        // The rank test matches `infer_matmul`, which ignores the flag for vectors, and protects
        // the swap of two axes.
        const bool transpose = ctx.shape(i).size() >= 2 && ctx.attr_bool(flag, false);
        return transpose ? transposed_input(ctx, out, i) : out.float_input(i);
    };
    // Operands come first because ONNX requires a Transpose node to stand before the MatMul that
    // reads it.
    const std::string a = operand(0, "transpose_a");
    const std::string b = operand(1, "transpose_b");
    out.node("MatMul", {a, b}, {out.output(0)});
}

}  // namespace

// Pairs a layer type with its inference and emission functions. Inference has to run first:
// emitters such as `emit_binary` read the output type it recorded.
std::vector<LayerRule> math_layer_rules() {
    return {
        {"Add", infer_binary<kAddOp>, emit_binary<kAdd>},
        {"Subtract", infer_binary<kSubtractOp>, emit_binary<kSub>},
        {"Multiply", infer_binary<kMultiplyOp>, emit_binary<kMul>},
        {"ReLU", infer_activation<relu>, emit_relu},
        {"Elu", infer_activation<elu>, emit_elu},
        {"SoftMax", infer_softmax, emit_softmax},
        {"Convert", infer_convert, emit_convert},
        {"MatMul", infer_matmul, emit_matmul},
    };
}

}  // namespace vexmoro::inference
