/*
 * Finds the rule for an IR layer type and gives the rules their shared tools: attribute parsing,
 * checked access to inputs, shape broadcasting and the recording of outputs. find_layer_rule joins
 * five groups of rows into one table; the group defined here covers the graph's inputs, weights
 * and results. A rule reads its layer through LayerContext, whose numeric getters split the text
 * with split_ir_list and convert the items with to_int or to_float. Text that does not parse ends
 * in fail, which throws with the file and layer in its message. Outputs are appended in call
 * order, so a rule must set output 0 before output 1.
 */
#include "common/inference/ir_layers.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "common/errors.hpp"

namespace vexmoro::inference {

namespace {

// from_chars skips no blanks and takes no plus sign, and the end test refuses trailing text: "12"
// gives 12, while "12px" and "+3" give nullopt. A number too large for 64 bits sets ec and is
// refused too.
std::optional<int64_t> to_int(const std::string& text) {
    int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

// strtod stops at the first character it cannot use, so only a stop at the very end counts as a
// number. Empty text needs its own test because there the start is also the end.
std::optional<double> to_float(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return v;
}

// ---------------------------------------------------------------- Parameter, Const, Result

void infer_parameter(LayerContext& ctx) {
    const std::string type_name = ctx.attr("element_type", "f32");
    const auto type = element_type_from_name(type_name);
    if (!type) ctx.fail("the element type '" + type_name + "' is not supported");
    // The caller has to set parameter_shape before this rule runs, since the optional is read
    // directly.
    const Shape& shape = *ctx.parameter_shape;
    for (int64_t d : shape)
        if (d < 0)
            ctx.fail("the input's shape " + shape_string(shape) +
                     " has a dimension of open size; reshape the network to a fixed shape first");
    // Every floating-point input is fed as 32-bit floats, whatever precision the file names.
    ctx.set_output(is_floating(*type) ? ElementType::f32 : ElementType::i64, shape);
}

void infer_const(LayerContext& ctx) {
    // Blanks around the name are allowed, as the reader allows them.
    const auto names = split_ir_list(ctx.attr("element_type"));
    // Exactly one name must be left after the split; none or several leave the type empty and fail
    // below.
    const auto type = names.size() == 1 ? element_type_from_name(names[0]) : std::nullopt;
    if (!type) ctx.fail("the element type '" + ctx.attr("element_type") + "' is not supported");
    Shape shape;
    if (ctx.has("shape")) shape = ctx.attr_ints("shape");
    else if (!ctx.layer.outputs.empty()) shape = ctx.layer.outputs[0].dims;
    // The size must match the shape exactly: f32 values of shape [2, 3] take 2 * 3 * 4 = 24 bytes.
    const int64_t offset = ctx.attr_int("offset");
    const int64_t size = ctx.attr_int("size");
    // The reader has checked these against the weights; a document built otherwise is checked again.
    if (offset < 0 || checked_mul(element_count(shape), int64_t(element_size(*type))) != size)
        ctx.fail("its size does not fit its shape " + shape_string(shape));
    // The sum is taken unsigned because two large non-negative int64 values could overflow a
    // signed addition but fit in uint64. The test has to precede decode, which gets a bare pointer
    // and no length.
    if (uint64_t(offset) + uint64_t(size) > ctx.doc.weights->size()) ctx.fail("its bytes lie outside the weights");
    ctx.set_known_output(HostTensor::decode(*type, shape, ctx.doc.weights->data() + offset));
}

void infer_result(LayerContext& ctx) { ctx.require_inputs(1, 1); }

}  // namespace

std::vector<LayerRule> io_layer_rules() {
    return {
        {"Parameter", infer_parameter},
        {"Const", infer_const},
        {"Result", infer_result},
    };
}

// The table is built on the first call and lives as long as the program, so the returned pointers
// stay valid. The first match wins, so a type listed in two groups would take its rule from the
// earlier one.
const LayerRule* find_layer_rule(const std::string& type) {
    static const std::vector<LayerRule> rules = [] {
        std::vector<LayerRule> all;
        for (auto group : {io_layer_rules, math_layer_rules, shape_layer_rules, conv_layer_rules,
                           detection_layer_rules}) {
            auto rows = group();
            all.insert(all.end(), rows.begin(), rows.end());
        }
        return all;
    }();
    for (const auto& rule : rules)
        if (rule.type == type) return &rule;
    return nullptr;
}

// Shapes are aligned at their last axis, and a missing leading axis counts as 1: [8, 1, 5] with
// [3, 5] gives [8, 3, 5]. [2, 3] with [4, 3] gives nullopt.
std::optional<Shape> broadcast_shapes(const Shape& a, const Shape& b) {
    const size_t rank = std::max(a.size(), b.size());
    Shape out(rank);
    for (size_t k = 0; k < rank; ++k) {
        const int64_t da = k < rank - a.size() ? 1 : a[k - (rank - a.size())];
        const int64_t db = k < rank - b.size() ? 1 : b[k - (rank - b.size())];
        if (da != db && da != 1 && db != 1) return std::nullopt;
        // Picking the other side's size, not the larger one, keeps empty dimensions: 0 with 1
        // gives 0.
        out[k] = da == 1 ? db : da;
    }
    return out;
}

// ---------------------------------------------------------------- LayerContext

void LayerContext::fail(const std::string& cause) const {
    throw RuntimeError("network " + doc.xml_path + ": " + layer.describe() + ": " + cause);
}

const HostTensor& LayerContext::require_known(size_t i, const std::string& what) const {
    if (!known(i)) fail("its " + what + " must be known before the network runs, and it is computed at run time");
    return *known(i);
}

void LayerContext::require_inputs(size_t min, size_t max) const {
    if (input_count() < min || input_count() > max)
        fail("it has " + std::to_string(input_count()) + " inputs, expected " +
             (min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max)));
}

std::string LayerContext::attr(const std::string& key) const {
    auto it = layer.data.find(key);
    if (it == layer.data.end()) fail("the attribute '" + key + "' is missing");
    return it->second;
}

std::string LayerContext::attr(const std::string& key, const std::string& fallback) const {
    auto it = layer.data.find(key);
    return it == layer.data.end() ? fallback : it->second;
}

int64_t LayerContext::attr_int(const std::string& key) const {
    const std::string text = attr(key);
    // An empty list is passed on as empty text, which to_int refuses, so item 0 is read only when
    // it exists.
    auto v = to_int(split_ir_list(text).empty() ? "" : split_ir_list(text)[0]);
    if (!v || split_ir_list(text).size() != 1) fail("the attribute " + key + "='" + text + "' is not a whole number");
    return *v;
}

// The fallback stands in for an absent attribute only; one that is present but malformed still
// fails.
int64_t LayerContext::attr_int(const std::string& key, int64_t fallback) const {
    return has(key) ? attr_int(key) : fallback;
}

double LayerContext::attr_float(const std::string& key, double fallback) const {
    if (!has(key)) return fallback;
    const std::string text = attr(key);
    auto items = split_ir_list(text);
    auto v = items.size() == 1 ? to_float(items[0]) : std::nullopt;
    if (!v) fail("the attribute " + key + "='" + text + "' is not a number");
    return *v;
}

bool LayerContext::attr_bool(const std::string& key, bool fallback) const {
    if (!has(key)) return fallback;
    std::string text = attr(key);
    // The cast to unsigned char matters: tolower is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    fail("the attribute " + key + "='" + attr(key) + "' is not true or false");
}

std::vector<int64_t> LayerContext::attr_ints(const std::string& key) const {
    std::vector<int64_t> values;
    for (const auto& item : split_ir_list(attr(key))) {
        auto v = to_int(item);
        if (!v) fail("the attribute " + key + "='" + attr(key) + "' is not a list of whole numbers");
        values.push_back(*v);
    }
    return values;
}

std::vector<int64_t> LayerContext::attr_ints(const std::string& key, const std::vector<int64_t>& fallback) const {
    return has(key) ? attr_ints(key) : fallback;
}

std::vector<float> LayerContext::attr_floats(const std::string& key, const std::vector<float>& fallback) const {
    if (!has(key)) return fallback;
    std::vector<float> values;
    for (const auto& item : split_ir_list(attr(key))) {
        auto v = to_float(item);
        if (!v) fail("the attribute " + key + "='" + attr(key) + "' is not a list of numbers");
        values.push_back(float(*v));
    }
    return values;
}

int64_t LayerContext::normalize_axis(int64_t axis, int64_t rank) const {
    // With rank 4, axis -1 becomes 3, while -5 becomes -1 and is refused. At rank 0 no axis
    // passes.
    const int64_t a = axis < 0 ? axis + rank : axis;
    if (a < 0 || a >= rank) fail("the axis " + std::to_string(axis) + " is outside a rank of " + std::to_string(rank));
    return a;
}

void LayerContext::set_output(ElementType type, Shape shape) {
    outputs.push_back(ValueInfo{type, std::move(shape), nullptr});
}

void LayerContext::set_known_output(HostTensor value) {
    // Type and shape are copied out first, because the next line moves the value away.
    ValueInfo info{value.type, value.shape, nullptr};
    info.constant = std::make_shared<const HostTensor>(std::move(value));
    outputs.push_back(std::move(info));
}

}  // namespace vexmoro::inference
