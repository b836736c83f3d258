// Builds a oneDNN plan from an ONNX graph, operator by operator: every convolution takes the clip
// and the residual add that follow it as post-operations, a zero Pad before it joins its padding,
// and oneDNN picks each convolution's blocked layout, with a reorder wherever two layouts meet.
#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "common/errors.hpp"
#include "common/inference/dnnl_engine.hpp"
#include "common/inference/dnnl_plan.hpp"
#include "common/inference/ir_arithmetic.hpp"
#include "common/inference/model_files.hpp"

namespace vexmoro::inference {

namespace {

using namespace dnnl_plan;
using dnnl::memory;
using Dims = std::vector<int64_t>;

memory::dims to_dims(const Dims& d) { return memory::dims(d.begin(), d.end()); }

// Row-major over `dims`: how the graph's inputs and outputs and the reshaped values are laid out.
memory::desc plain(const Dims& dims) {
    memory::dims strides(dims.size(), 1);
    // Each stride is the product of the dimensions after it: {1, 3, 4, 5} gives {60, 20, 5, 1}.
    for (size_t d = dims.size(); d-- > 1;) strides[d - 1] = strides[d] * dims[d];
    return memory::desc(to_dims(dims), memory::data_type::f32, strides);
}

// Leaves the layout open for oneDNN to choose; the choice is read back from the primitive
// descriptor, for example with dst_desc().
memory::desc any(const Dims& dims) {
    return memory::desc(to_dims(dims), memory::data_type::f32, memory::format_tag::any);
}

// A computed value of the graph. `data` may be in a blocked layout while `dims` stays in the
// graph's order. While `pad` is set, `dims` is still the size before padding, so a reader has to
// add the pad itself.
struct Value {
    memory data;
    Dims dims;  // as the graph sees them
    int64_t pad[4] = {0, 0, 0, 0};  // a zero Pad not yet applied: top, left, bottom, right
    bool padded() const { return pad[0] || pad[1] || pad[2] || pad[3]; }
};

struct Window {  // a convolution's or a pooling's strides, dilations and pads
    Dims strides{1, 1}, dilations{1, 1}, begin{0, 0}, end{0, 0};
    // For size 224, kernel 3, stride 2 and one pixel of padding on both sides: (224 + 2 - 2 - 1) /
    // 2 + 1 = 112, the division rounding down.
    int64_t out(int64_t size, int64_t kernel, size_t axis) const {
        return (size + begin[axis] + end[axis] - dilations[axis] * (kernel - 1) - 1) / strides[axis] + 1;
    }
};

// Attributes the node leaves out keep the defaults of Window: strides and dilations of 1, no
// padding. ONNX lists the pads as top, left, bottom, right, so the first two are the begins and
// the last two the ends.
Window window_of(const OnnxNode& n) {
    if (n.text_attribute("auto_pad", "NOTSET") != "NOTSET") unsupported(n.op_type + " with auto_pad");
    Window w;
    if (auto s = n.ints_attribute("strides"); !s.empty()) w.strides = s;
    if (auto d = n.ints_attribute("dilations"); !d.empty()) w.dilations = d;
    if (auto p = n.ints_attribute("pads"); !p.empty()) {
        if (p.size() != 4) unsupported(n.op_type + " with pads not of four values");
        w.begin = {p[0], p[1]}, w.end = {p[2], p[3]};
    }
    if (w.strides.size() != 2 || w.dilations.size() != 2) unsupported(n.op_type + " not over two dimensions");
    return w;
}

class Builder {
public:
    Builder(const OnnxGraph& graph, std::string name) : g_(graph), name_(std::move(name)) {
        plan_.engine = dnnl::engine(dnnl::engine::kind::cpu, 0);
        plan_.stream = dnnl::stream(plan_.engine);
        buffers_ = Buffers(plan_.engine);
        // Counts each mention, not each node: Add(x, x) gives x two uses, so sole_reader finds
        // none for it and neither operand is fused away.
        for (const OnnxNode& n : g_.nodes)
            for (const auto& in : n.inputs) ++uses_[in];
        for (const OnnxInput& out : g_.outputs) uses_[out.name] += 2;  // never fused away
    }

    // Records all steps first, then places the buffers, since a buffer's lifetime depends on the
    // whole step list. The plan is moved out at the end, so a Builder builds once.
    std::unique_ptr<Model> build() {
        one_thread();
        for (const OnnxInput& in : g_.inputs) {
            for (int64_t d : in.shape)
                if (d <= 0) unsupported("input '" + in.name + "' has no fixed shape");
            // Built with an engine and no handle, this memory allocates its own data, so an input
            // stays outside the buffers that place() shares out.
            memory m(plain(in.shape), plan_.engine);
            plan_.inputs.push_back({in.name, in.shape, m});
            values_[in.name] = {m, in.shape};
        }
        // The position is a member because sole_reader searches from it. Nodes that an earlier
        // step has taken in are skipped, as their result is already stored.
        for (at_ = 0; at_ < g_.nodes.size(); ++at_)
            if (!fused_.count(at_)) add(g_.nodes[at_]);
        for (const OnnxInput& out : g_.outputs) {
            const Value& v = value(out.name);
            if (v.padded()) unsupported("a padded output");
            // A blocked result gets one more reorder here, so the caller reads plain row-major
            // numbers.
            plan_.outputs.push_back({out.name, v.dims, converted(v.data, plain(v.dims))});
        }
        std::vector<memory> kept;
        // The outputs are read after the last step, so place() must not give their buffers to
        // another value.
        for (const External& e : plan_.outputs) kept.push_back(e.memory);
        plan_.buffers = buffers_.place(plan_.steps, kept);
        return make_model(name_, std::move(plan_));
    }

private:
    // Constants are kept apart from computed values, so a node that reads a constant as its data
    // operand is refused here instead of being run.
    const Value& value(const std::string& name) const {
        auto it = values_.find(name);
        if (it == values_.end())
            unsupported(g_.constants.count(name) ? "a constant where a computed value is read" : "unknown value " + name);
        return it->second;
    }
    const Value& input(const OnnxNode& n, size_t k) const {
        if (k >= n.inputs.size() || n.inputs[k].empty()) unsupported(n.op_type + " without its input " + std::to_string(k));
        const Value& v = value(n.inputs[k]);
        // A waiting pad exists as four numbers, not in the data. Any operator but Conv would
        // compute on the unpadded picture, so it is refused.
        if (v.padded() && n.op_type != "Conv") unsupported("a Pad before " + n.op_type);
        return v;
    }
    const OnnxConstant* constant_named(const std::string& name) const {
        auto it = g_.constants.find(name);
        return it == g_.constants.end() ? nullptr : &it->second;
    }
    // A node's constant input; null where the node leaves it out.
    const OnnxConstant* constant(const OnnxNode& n, size_t k) const {
        if (k >= n.inputs.size() || n.inputs[k].empty()) return nullptr;
        const OnnxConstant* c = constant_named(n.inputs[k]);
        // Absent and computed are different cases: the first is null and lets the caller use a
        // default, the second ends the plan.
        if (!c) unsupported(n.op_type + " with a computed input " + std::to_string(k));
        return c;
    }
    // A Pad's zeros on the picture's top, left, bottom and right; none where it pads otherwise.
    std::optional<std::array<int64_t, 4>> picture_pads(const OnnxNode& p) const;
    const Value& four_d(const OnnxNode& n) const {
        const Value& v = input(n, 0);
        if (v.dims.size() != 4) unsupported(n.op_type + " of a " + std::to_string(v.dims.size()) + "-D value");
        return v;
    }

    // The memory objects are shared handles, so a step recorded now sees the data pointer that
    // place() sets later.
    void step(dnnl::primitive p, std::unordered_map<int, memory> args) { plan_.steps.push_back({std::move(p), std::move(args)}); }

    // `m` in the layout `want`: itself, or a reordered copy made on every run.
    memory converted(const memory& m, const memory::desc& want) {
        // The result can be `m` itself, so callers must not write to it. The reorder is recorded
        // at once, which means converted() has to be called before the step that reads its result
        // is added.
        if (m.get_desc() == want) return m;
        memory to = buffers_.fresh(want);
        step(dnnl::reorder(m, to), {{DNNL_ARG_FROM, m}, {DNNL_ARG_TO, to}});
        return to;
    }

    // The node that alone reads this output, where it comes later in the graph: one to fuse.
    std::optional<size_t> sole_reader(const std::string& name) const {
        auto it = uses_.find(name);
        // A graph output counts at least two uses from the constructor, so it does not pass this
        // test even with a single reader.
        if (it == uses_.end() || it->second != 1) return std::nullopt;
        for (size_t i = at_ + 1; i < g_.nodes.size(); ++i)
            for (const auto& in : g_.nodes[i].inputs)
                if (in == name) return i;
        return std::nullopt;
    }

    // The low and high bound of a node that acts as a clip, or none for other operators. Relu is a
    // clip from 0 to the largest float.
    std::optional<std::pair<float, float>> clip_bounds(const OnnxNode& n) const {
        if (n.op_type == "Relu") return std::pair{0.0f, std::numeric_limits<float>::max()};
        if (n.op_type != "Clip") return std::nullopt;
        // Clip carries its bounds as inputs or as attributes, depending on the operator set. The
        // input is tried first, then the attribute, then the widest float, so a Clip with just a
        // minimum of 0 acts like Relu.
        auto bound = [&](size_t k, const char* attribute, float fallback) {
            if (const OnnxConstant* c = constant(n, k)) {
                if (c->floats.size() != 1) unsupported("Clip with a bound that is not one number");
                return c->floats[0];
            }
            const OnnxNodeAttribute* a = n.attribute(attribute);
            return a ? a->f : fallback;
        };
        return std::pair{bound(1, "min", std::numeric_limits<float>::lowest()),
                         bound(2, "max", std::numeric_limits<float>::max())};
    }

    // What a convolution takes in after it: the nodes, the post-operations that stand for them,
    // and the value it then writes.
    struct Fusion {
        // Post-operations run in the order they are appended. Each take function moves `out` on to
        // the value after the node it took, so the next one searches from there, and it changes
        // the fusion only once all its checks have passed.
        dnnl::post_ops post;
        std::vector<size_t> nodes;
        std::string out;
        Dims out_dims;
        std::optional<memory> addend;       // a residual add's other value
        const OnnxNode* depthwise = nullptr;  // a depthwise 3x3 convolution after a 1x1 one
    };

    // A Clip or Relu that alone reads the fusion's value.
    bool take_clip(Fusion& f) const {
        const auto reader = sole_reader(f.out);
        if (!reader) return false;
        const OnnxNode& c = g_.nodes[*reader];
        const auto bounds = clip_bounds(c);
        if (!bounds) return false;
        f.post.append_eltwise(1.0f, dnnl::algorithm::eltwise_clip, bounds->first, bounds->second);
        f.nodes.push_back(*reader);
        f.out = c.outputs[0];
        return true;
    }
    bool take_add(Fusion& f) const;
    bool take_depthwise(Fusion& f) const;
    // Tries two chains: clip, depthwise, clip, or else add, clip. So Conv, Clip, Pad, Conv, Clip
    // can become one step. The nodes are listed in the result and not yet marked as fused, which
    // lets conv() call this again without the depthwise part.
    Fusion fusion_of(const OnnxNode& n, const Dims& out_dims, bool one_by_one, bool with_depthwise) const {
        Fusion f{{}, {}, n.outputs[0], out_dims, std::nullopt, nullptr};
        if (take_clip(f)) {
            if (one_by_one && with_depthwise && take_depthwise(f)) take_clip(f);
        } else if (take_add(f)) {
            take_clip(f);
        }
        return f;
    }
    // Reorders constant numbers into the layout a primitive wants, once at build time and not on
    // each run. `dims` may differ from the graph's shape, as with grouped weights, as long as the
    // row-major order of the numbers is the same.
    memory constant_memory(const memory::desc& want, const Dims& dims, const std::vector<float>& values) {
        // The cast is there because oneDNN takes a non-const pointer; this memory is just read
        // from.
        memory given(plain(dims), plan_.engine, const_cast<float*>(values.data()));
        memory m(want, plan_.engine);
        dnnl::reorder(given, m).execute(plan_.stream, given, m);
        // `given` points into the caller's vector, so the copy must be finished before returning.
        plan_.stream.wait();
        return m;
    }
    void add(const OnnxNode& n);
    void conv(const OnnxNode& n);
    void eltwise(const OnnxNode& n, dnnl::algorithm algorithm, float alpha, float beta);
    void sum(const OnnxNode& n);
    void pad(const OnnxNode& n);
    void max_pool(const OnnxNode& n);
    void resize(const OnnxNode& n);
    void transpose(const OnnxNode& n);
    void reshape(const OnnxNode& n);

    // Held by reference: the graph must outlive the Builder, and Fusion::depthwise points into its
    // nodes.
    const OnnxGraph& g_;
    std::string name_;
    Plan plan_;
    Buffers buffers_{dnnl::engine()};
    std::map<std::string, Value> values_;
    std::map<std::string, int> uses_;
    // Indexes of nodes already covered by an earlier step; build() passes over them.
    std::set<size_t> fused_;
    size_t at_ = 0;
};

void Builder::add(const OnnxNode& n) {
    // This also turns away a MaxPool that returns its indices as a second output.
    if (n.outputs.size() != 1) unsupported(n.op_type + " with other than one output");
    const std::string& op = n.op_type;
    if (op == "Conv") return conv(n);
    // A Clip or Relu gets here when no earlier step could take it in.
    if (const auto bounds = clip_bounds(n)) return eltwise(n, dnnl::algorithm::eltwise_clip, bounds->first, bounds->second);
    if (op == "Sigmoid") return eltwise(n, dnnl::algorithm::eltwise_logistic, 0, 0);
    if (op == "Add") return sum(n);
    if (op == "Pad") return pad(n);
    if (op == "MaxPool") return max_pool(n);
    if (op == "Resize") return resize(n);
    if (op == "Transpose") return transpose(n);
    if (op == "Reshape") return reshape(n);
    if (op == "Identity") {
        // No step is needed: both names share one memory.
        values_[n.outputs[0]] = input(n, 0);
        return;
    }
    unsupported("operator " + op);
}

bool Builder::take_add(Fusion& f) const {
    const auto reader = sole_reader(f.out);
    if (!reader || g_.nodes[*reader].op_type != "Add") return false;
    const OnnxNode& a = g_.nodes[*reader];
    // The other operand must already be computed, because it is copied before the convolution
    // runs. If it comes later in the graph or is a constant, it is not in values_ and the Add is
    // left as a node of its own.
    auto it = values_.find(a.inputs.at(a.inputs[0] == f.out ? 1 : 0));
    if (it == values_.end() || it->second.dims != f.out_dims || it->second.padded()) return false;
    f.addend = it->second.data;
    // A sum post-operation adds the result to what the destination already holds; conv() puts the
    // addend there first.
    f.post.append_sum(1.0f);
    f.nodes.push_back(*reader);
    f.out = a.outputs[0];
    return true;
}

bool Builder::take_depthwise(Fusion& f) const {
    // oneDNN computes a 3x3 depthwise convolution with one pixel of zeros around, stride 1 or 2,
    // inside the 1x1 convolution before it, which then never writes the wide value between them.
    auto reader = sole_reader(f.out);
    std::vector<size_t> nodes;
    int64_t padded = 0;
    // The pixel of zeros may come from a separate Pad or from the convolution's own pads. With the
    // Pad, `padded` is 1 and the convolution must have pads of 0; without it, pads of 1. Either
    // way the total is one.
    if (reader && g_.nodes[*reader].op_type == "Pad") {
        const OnnxNode& p = g_.nodes[*reader];
        if (picture_pads(p) != std::array<int64_t, 4>{1, 1, 1, 1}) return false;
        nodes.push_back(*reader);
        reader = sole_reader(p.outputs[0]);
        padded = 1;
    }
    if (!reader || g_.nodes[*reader].op_type != "Conv") return false;
    const OnnxNode& c = g_.nodes[*reader];
    const int64_t channels = f.out_dims[1];
    const OnnxConstant* w = constant_named(c.inputs.at(1));
    const OnnxConstant* b = c.inputs.size() > 2 ? constant_named(c.inputs[2]) : nullptr;
    // One input channel per group and as many groups as channels makes it depthwise. A bias is
    // required, since conv() hands its numbers over without checking for null.
    if (!w || w->shape != Dims{channels, 1, 3, 3} || !b || b->floats.size() != size_t(channels) ||
        c.int_attribute("group", 1) != channels || c.text_attribute("auto_pad", "NOTSET") != "NOTSET")
        return false;
    const Window win = window_of(c);
    const int64_t stride = win.strides[0], around = 1 - padded;
    if (win.strides != Dims{stride, stride} || (stride != 1 && stride != 2) || win.dilations != Dims{1, 1} ||
        win.begin != Dims{around, around} || win.end != Dims{around, around})
        return false;
    // With one pixel around and a kernel of 3, (size + 2 - 3) / stride + 1 shortens to this: 112
    // at stride 2 gives 111 / 2 + 1 = 56.
    const Dims out_dims{f.out_dims[0], channels, (f.out_dims[2] - 1) / stride + 1, (f.out_dims[3] - 1) / stride + 1};
    if ((f.out_dims[2] + 2 - 3) / stride + 1 != out_dims[2] || (f.out_dims[3] + 2 - 3) / stride + 1 != out_dims[3])
        return false;
    // The padding is given as 1 in both cases, since a separate Pad is absorbed along with the
    // convolution.
    f.post.append_dw(memory::data_type::f32, memory::data_type::f32, memory::data_type::f32, 3, stride, 1, 0, {});
    nodes.push_back(*reader);
    f.nodes.insert(f.nodes.end(), nodes.begin(), nodes.end());
    f.depthwise = &c;
    f.out = c.outputs[0];
    f.out_dims = out_dims;
    return true;
}

void Builder::conv(const OnnxNode& n) {
    const Value x = four_d(n);
    const OnnxConstant* w = constant(n, 1);
    const OnnxConstant* b = constant(n, 2);
    if (!w || !w->is_float || w->shape.size() != 4) unsupported("Conv without four-dimensional float weights");
    const int64_t out_c = w->shape[0], group_in = w->shape[1], kh = w->shape[2], kw = w->shape[3];
    const int64_t group = n.int_attribute("group", 1);
    if (group_in * group != x.dims[1] || out_c % group) unsupported("Conv whose weights do not fit its input");
    if (b && (!b->is_float || int64_t(b->floats.size()) != out_c)) unsupported("Conv with a bias of another size");
    Window win = window_of(n);
    // A waiting Pad joins the window here: top and left go to the begins, bottom and right to the
    // ends. x.dims is the size before that padding, so win.out() counts it once.
    for (size_t a = 0; a < 2; ++a) win.begin[a] += x.pad[a], win.end[a] += x.pad[a + 2];
    const Dims out_dims{x.dims[0], out_c, win.out(x.dims[2], kh, 0), win.out(x.dims[3], kw, 1)};
    // oneDNN wants the group as a leading dimension of its own: weights {32, 1, 3, 3} in 32 groups
    // become {32, 1, 1, 3, 3}. The numbers keep their order.
    const Dims wdims = group == 1 ? Dims{out_c, group_in, kh, kw} : Dims{group, out_c / group, group_in, kh, kw};
    // Checked after the waiting pad was added, so a padded 1x1 convolution does not count and
    // takes in no depthwise one.
    const bool one_by_one = kh == 1 && kw == 1 && group == 1 && win.strides == Dims{1, 1} &&
                            win.begin == Dims{0, 0} && win.end == Dims{0, 0};

    const memory::desc bias_desc({out_c}, memory::data_type::f32, memory::format_tag::a);
    // Source, weights and destination are left open, so oneDNN picks their layouts. It counts
    // dilation as the gap between kernel points, so ONNX's 1 becomes 0. The output shape given is
    // this convolution's own, even when a depthwise one follows inside it.
    auto primitive_for = [&](const Fusion& f) {
        dnnl::primitive_attr attr;
        attr.set_post_ops(f.post);
        const dnnl::convolution_forward::desc desc(
            dnnl::prop_kind::forward_inference, dnnl::algorithm::convolution_direct, any(x.dims), any(wdims),
            bias_desc, any(out_dims), to_dims(win.strides), {win.dilations[0] - 1, win.dilations[1] - 1},
            to_dims(win.begin), to_dims(win.end));
        return dnnl::convolution_forward::primitive_desc(desc, attr, plan_.engine);
    };
    Fusion f = fusion_of(n, out_dims, one_by_one, true);
    std::optional<dnnl::convolution_forward::primitive_desc> pd;
    try {
        pd = primitive_for(f);
    } catch (const dnnl::error&) {
        // Without a depthwise part there is nothing to leave out, so the error goes on to
        // dnnl_model, which gives up the plan.
        if (!f.depthwise) throw;
        f = fusion_of(n, out_dims, one_by_one, false);  // where this processor's kernels do not fuse it
        pd = primitive_for(f);
    }
    // Marked only now that a primitive exists. Marking the nodes of the first attempt would make
    // build() skip a depthwise convolution that no step computes.
    fused_.insert(f.nodes.begin(), f.nodes.end());

    // The primitive is described with a bias in every case, so a convolution without one gets
    // zeros.
    const std::vector<float> zeros(static_cast<size_t>(out_c), 0.0f);
    std::unordered_map<int, memory> args{
        {DNNL_ARG_WEIGHTS, constant_memory(pd->weights_desc(), wdims, w->floats)},
        {DNNL_ARG_BIAS, constant_memory(bias_desc, {out_c}, b ? b->floats : zeros)},
        {DNNL_ARG_SRC, converted(x.data, pd->src_desc())},
    };
    // The inner convolution's weights and bias go in under combined argument numbers, in layouts
    // that the descriptor chose. Its weights are one group per channel, hence the five dimensions.
    if (f.depthwise) {
        const int dw = DNNL_ARG_ATTR_POST_OP_DW;
        const auto weights_desc = pd->query_md(dnnl::query::exec_arg_md, dw | DNNL_ARG_WEIGHTS);
        const auto bias_of = pd->query_md(dnnl::query::exec_arg_md, dw | DNNL_ARG_BIAS);
        args[dw | DNNL_ARG_WEIGHTS] = constant_memory(weights_desc, {out_c, 1, 1, 3, 3}, constant_named(f.depthwise->inputs[1])->floats);
        args[dw | DNNL_ARG_BIAS] = constant_memory(bias_of, {out_c}, constant_named(f.depthwise->inputs[2])->floats);
    }
    memory dst = buffers_.fresh(pd->dst_desc());
    args[DNNL_ARG_DST] = dst;
    // The addend is copied and not used as the destination, so its other readers still find it
    // unchanged. This step has to come before the convolution's.
    if (f.addend) step(dnnl::reorder(*f.addend, dst), {{DNNL_ARG_FROM, *f.addend}, {DNNL_ARG_TO, dst}});  // the sum adds to it
    step(dnnl::convolution_forward(*pd), std::move(args));
    // Stored under the name of the last fused node. The values in between get no entry, which is
    // fine because the fused nodes were their sole readers.
    values_[f.out] = {dst, f.out_dims};
}

// Keeps the layout of its input, so no reorder is needed. For a clip, `alpha` and `beta` are the
// low and high bound.
void Builder::eltwise(const OnnxNode& n, dnnl::algorithm algorithm, float alpha, float beta) {
    const Value& x = input(n, 0);
    const dnnl::eltwise_forward::desc desc(dnnl::prop_kind::forward_inference, algorithm, x.data.get_desc(), alpha, beta);
    const dnnl::eltwise_forward::primitive_desc pd(desc, plan_.engine);
    memory dst = buffers_.fresh(pd.dst_desc());
    step(dnnl::eltwise_forward(pd), {{DNNL_ARG_SRC, x.data}, {DNNL_ARG_DST, dst}});
    // `x` still refers to a valid entry here, as adding to a std::map does not move the others.
    values_[n.outputs[0]] = {dst, x.dims};
}

void Builder::sum(const OnnxNode& n) {
    const Value& a = input(n, 0);
    const Value& b = input(n, 1);
    if (a.dims != b.dims) unsupported("Add of values of other shapes");
    // Two equal shapes can still lie in different blocked layouts, so the second operand is
    // brought to the layout of the first.
    const memory other = converted(b.data, a.data.get_desc());
    // A clip that follows is taken in here too, and the result is then stored under the clip's
    // output name.
    Fusion f{{}, {}, n.outputs[0], a.dims, std::nullopt, nullptr};
    take_clip(f);
    fused_.insert(f.nodes.begin(), f.nodes.end());
    dnnl::primitive_attr attr;
    attr.set_post_ops(f.post);
    const dnnl::binary::desc desc(dnnl::algorithm::binary_add, a.data.get_desc(), other.get_desc(), a.data.get_desc());
    const dnnl::binary::primitive_desc pd(desc, attr, plan_.engine);
    memory dst = buffers_.fresh(pd.dst_desc());
    step(dnnl::binary(pd), {{DNNL_ARG_SRC_0, a.data}, {DNNL_ARG_SRC_1, other}, {DNNL_ARG_DST, dst}});
    values_[f.out] = {dst, a.dims};
}

std::optional<std::array<int64_t, 4>> Builder::picture_pads(const OnnxNode& p) const {
    // The amounts come from the second input where the node has one, otherwise from the attribute.
    // An input that is computed at run time gives none.
    const OnnxConstant* given = p.inputs.size() > 1 && !p.inputs[1].empty() ? constant_named(p.inputs[1]) : nullptr;
    const bool computed = p.inputs.size() > 1 && !p.inputs[1].empty() && !given;
    const Dims pads = given ? given->ints : p.ints_attribute("pads");
    const OnnxConstant* fill = p.inputs.size() > 2 && !p.inputs[2].empty() ? constant_named(p.inputs[2]) : nullptr;
    const bool zeros = p.inputs.size() < 3 || p.inputs[2].empty() || (fill && fill->floats == std::vector<float>{0});
    if (computed || !zeros || p.text_attribute("mode", "constant") != "constant" || pads.size() != 8 || pads[0] ||
        pads[1] || pads[4] || pads[5])
        return std::nullopt;
    // The eight numbers are the begins of batch, channel, height and width, then their ends: {0,
    // 0, 1, 1, 0, 0, 1, 1} gives {1, 1, 1, 1}.
    const std::array<int64_t, 4> around{pads[2], pads[3], pads[6], pads[7]};
    for (int64_t v : around)
        if (v < 0) return std::nullopt;
    return around;
}

void Builder::pad(const OnnxNode& n) {
    // Joins the padding of the convolution that reads it.
    Value x = four_d(n);
    const auto around = picture_pads(n);
    const auto reader = sole_reader(n.outputs[0]);
    if (!around || !reader || g_.nodes[*reader].op_type != "Conv")
        unsupported("Pad other than zeros around the picture before a convolution");
    // Records no step: the output is the same memory with the pad noted beside it, and conv()
    // applies it. A Pad that take_depthwise accepted is already fused and does not get here.
    for (size_t k = 0; k < 4; ++k) x.pad[k] += (*around)[k];
    values_[n.outputs[0]] = x;
}

void Builder::max_pool(const OnnxNode& n) {
    const Value& x = four_d(n);
    const Dims kernel = n.ints_attribute("kernel_shape");
    if (kernel.size() != 2 || n.int_attribute("ceil_mode", 0) || n.int_attribute("storage_order", 0))
        unsupported("MaxPool other than a plain two-dimensional one");
    const Window win = window_of(n);
    if (win.dilations != Dims{1, 1}) unsupported("MaxPool with dilations");
    const Dims out_dims{x.dims[0], x.dims[1], win.out(x.dims[2], kernel[0], 0), win.out(x.dims[3], kernel[1], 1)};
    const dnnl::pooling_forward::desc desc(dnnl::prop_kind::forward_inference, dnnl::algorithm::pooling_max,
                                           x.data.get_desc(), any(out_dims), to_dims(win.strides), to_dims(kernel),
                                           to_dims(win.begin), to_dims(win.end));
    const dnnl::pooling_forward::primitive_desc pd(desc, plan_.engine);
    memory dst = buffers_.fresh(pd.dst_desc());
    std::unordered_map<int, memory> args{{DNNL_ARG_SRC, x.data}, {DNNL_ARG_DST, dst}};
    // Some pooling kernels need scratch space. It is allocated on its own, outside the shared
    // buffers, and its size is zero when none is wanted.
    if (pd.workspace_desc().get_size()) args[DNNL_ARG_WORKSPACE] = memory(pd.workspace_desc(), plan_.engine);
    step(dnnl::pooling_forward(pd), std::move(args));
    values_[n.outputs[0]] = {dst, out_dims};
}

void Builder::resize(const OnnxNode& n) {
    // oneDNN's linear resampling places pixel centres at half-pixel positions, as the graph's do.
    const Value& x = four_d(n);
    if (n.inputs.size() < 3 || n.text_attribute("mode", "nearest") != "linear" ||
        n.text_attribute("coordinate_transformation_mode", "half_pixel") != "half_pixel" ||
        n.int_attribute("exclude_outside", 0))
        unsupported("Resize other than bilinear with half-pixel centres");
    Dims dims = x.dims;
    const OnnxConstant* sizes = constant(n, 3);
    const OnnxConstant* scales = constant(n, 2);
    // Sizes win over scales. A scaled size is cut to a whole number: 7 times 1.5 is 10.5 and gives
    // 10.
    if (sizes && sizes->ints.size() == 4)
        dims = sizes->ints;
    else if (scales && scales->floats.size() == 4)
        for (size_t d = 0; d < 4; ++d) dims[d] = int64_t(float(x.dims[d]) * scales->floats[d]);
    else
        unsupported("Resize without constant sizes or scales");
    if (dims[0] != x.dims[0] || dims[1] != x.dims[1]) unsupported("Resize across images or channels");
    const dnnl::resampling_forward::desc desc(dnnl::prop_kind::forward_inference, dnnl::algorithm::resampling_linear,
                                              x.data.get_desc(), any(dims));
    const dnnl::resampling_forward::primitive_desc pd(desc, plan_.engine);
    memory dst = buffers_.fresh(pd.dst_desc());
    step(dnnl::resampling_forward(pd), {{DNNL_ARG_SRC, x.data}, {DNNL_ARG_DST, dst}});
    values_[n.outputs[0]] = {dst, dims};
}

void Builder::transpose(const OnnxNode& n) {
    // Only channels-first to channels-last: a reorder, then the same bytes seen in the new order.
    const Value& x = four_d(n);
    if (n.ints_attribute("perm") != Dims{0, 2, 3, 1}) unsupported("Transpose other than to channels-last");
    // The reorder keeps the dimensions in channels-first order and changes just where the bytes
    // lie. Seen through plain(), {1, 3, 4, 5} then reads as {1, 4, 5, 3} without another copy.
    const memory last = converted(x.data, memory::desc(to_dims(x.dims), memory::data_type::f32, memory::format_tag::nhwc));
    const Dims dims{x.dims[0], x.dims[2], x.dims[3], x.dims[1]};
    values_[n.outputs[0]] = {buffers_.view(last, plain(dims)), dims};
}

void Builder::reshape(const OnnxNode& n) {
    const Value& x = input(n, 0);
    const OnnxConstant* shape = constant(n, 1);
    if (!shape) unsupported("Reshape to a computed shape");
    Dims dims = shape->ints;
    int64_t known = 1;
    std::optional<size_t> unknown;
    for (size_t d = 0; d < dims.size(); ++d) {
        // A 0 keeps the input's dimension at that place, and -1 takes what is left: {1, 4, 5, 3}
        // reshaped to {0, -1, 3} has 60 / 3 = 20, so {1, 20, 3}.
        if (dims[d] == 0 && d < x.dims.size()) dims[d] = x.dims[d];
        if (dims[d] == -1)
            unknown = d;
        else
            known *= dims[d];
    }
    if (unknown && known > 0) dims[*unknown] = element_count(x.dims) / known;
    // A second -1, or one beside a zero-sized dimension, is still negative here. A division with a
    // remainder shows up as a different element count.
    if (std::any_of(dims.begin(), dims.end(), [](int64_t d) { return d < 0; }) ||
        element_count(dims) != element_count(x.dims))
        unsupported("a Reshape that changes the size");
    // The value must be row-major before it is seen under another shape; in a blocked layout the
    // numbers would come out in the wrong order.
    const memory flat = converted(x.data, plain(x.dims));
    values_[n.outputs[0]] = {buffers_.view(flat, plain(dims)), dims};
}

}  // namespace

std::unique_ptr<Model> dnnl_model(const OnnxGraph& graph, const std::string& name, std::string& why) {
    // Just these three kinds of exception turn into a null and a reason; others pass on to the
    // caller.
    try {
        Builder builder(graph, name);
        return builder.build();
    } catch (const Unsupported& e) {
        why = e.why;
    } catch (const dnnl::error& e) {
        why = e.what();
    } catch (const IrNumberError& e) {  // shape arithmetic beyond 64 bits
        why = e.what();
    }
    return nullptr;
}

DnnlEngine::DnnlEngine(std::shared_ptr<Engine> fallback) : fallback_(std::move(fallback)) {}

// The file is read once here; the fallback, if needed, gets the same bytes, with the path as the
// name in messages.
std::unique_ptr<Model> DnnlEngine::load(const std::string& path) { return load_bytes(read_model_file(path), path); }

// The fallback takes over in two cases: the bytes could not be read as a graph, or the graph has
// no oneDNN plan. The reason in `why` is dropped, as neither case is an error yet.
std::unique_ptr<Model> DnnlEngine::load_bytes(const std::string& bytes, const std::string& name) {
    std::optional<OnnxGraph> graph;
    try {
        graph = read_onnx_graph_from_bytes(bytes, name);
    } catch (const RuntimeError&) {
        // Not a graph this reader takes: the engine behind names what is wrong with it.
    }
    std::string why;
    if (graph)
        if (auto model = dnnl_model(*graph, name, why)) return model;
    return fallback_->load_bytes(bytes, name);
}

}  // namespace vexmoro::inference
