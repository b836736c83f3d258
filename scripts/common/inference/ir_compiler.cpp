/*
 * Turns a parsed network description into an ONNX model, a set of values known beforehand and a
 * list of host steps to run after the model. analyse() first works out the type, shape and, where
 * possible, the constant value of every layer output. compile_ir() then walks the layers again,
 * writing graph nodes through Emitter or recording host steps. Both passes share the Slots table,
 * which says where each value comes from and under which name, and both need a layer's sources to
 * stand before it in doc.layers.
 */
#include "common/inference/ir_compiler.hpp"

#include <algorithm>
#include <optional>

#include "common/errors.hpp"
#include "common/inference/onnx_writer.hpp"

namespace vexmoro::inference {

namespace {

// How a value comes to exist: known is a constant found by analyse(), runtime is computed by the
// ONNX graph or fed to it, host is computed by a step after the graph has run. A slot still unset
// when something reads it is an error.
enum class Where { unset, known, runtime, host };

struct Slot {
    ValueInfo info;
    Where where = Where::unset;
    std::string name;  // the value's name in the graph or among the host steps
};

using Slots = std::vector<std::vector<Slot>>;  // [layer][output]

[[noreturn]] void fail(const IrDocument& doc, const IrLayer& layer, const std::string& cause) {
    throw RuntimeError("network " + doc.xml_path + ": " + layer.describe() + ": " + cause);
}

// Runs one step of a layer's rule; a number of the file that the step cannot take is reported with
// the file's and the layer's names.
template <typename Step>
auto for_layer(const IrDocument& doc, const IrLayer& layer, Step step) {
    // Only IrNumberError is given the layer's name here; other errors pass through as they are.
    try {
        return step();
    } catch (const IrNumberError& e) {
        fail(doc, layer, e.what());
    }
}

// Output 0 of the layer with id 12 becomes "v12_0". The prefix keeps these names apart from the
// emitter's "c" and "t" names and the "o" names of compile_ir().
std::string value_name(const IrLayer& layer, size_t output) {
    return "v" + std::to_string(layer.id) + "_" + std::to_string(output);
}

// Tensor holds floats only, so whole-number constants are converted as well.
Tensor to_tensor(const HostTensor& t) {
    const HostTensor f = t.converted(ElementType::f32);
    return Tensor{t.shape, f.floats};
}

OnnxType onnx_type(ElementType type) { return is_floating(type) ? OnnxType::float32 : OnnxType::int64; }

Shape parameter_shape(const IrLayer& layer) {
    auto it = layer.data.find("shape");
    // Without a "shape" attribute the dimensions stated for the first output serve instead.
    if (it == layer.data.end()) return layer.outputs.empty() ? Shape{} : layer.outputs[0].dims;
    Shape shape;
    for (const auto& item : split_ir_list(it->second)) {
        try {
            size_t used = 0;
            const long long v = std::stoll(item, &used);
            // stoll stops at the first character it cannot read: for "1..8" it returns 1 with one
            // character used out of four, so comparing the lengths is what marks a range as open.
            shape.push_back(used == item.size() && v >= 0 ? v : -1);
        } catch (const std::exception&) {
            shape.push_back(-1);  // "?" or a range: open until the network is reshaped
        }
    }
    return shape;
}

// Works out every layer's outputs, in edge order.
Slots analyse(const IrDocument& doc, const std::map<std::string, Shape>& input_shapes, bool check_file_shapes) {
    // Sized up front so that the outer vector never grows: the input pointers taken below point
    // into the slots of earlier layers and must stay valid.
    Slots slots(doc.layers.size());
    for (size_t l = 0; l < doc.layers.size(); ++l) {
        const IrLayer& layer = doc.layers[l];
        const LayerRule* rule = find_layer_rule(layer.type);
        if (!rule) fail(doc, layer, "the layer type '" + layer.type + "' is not supported");
        std::vector<const ValueInfo*> inputs;
        for (const auto& s : layer.sources) inputs.push_back(&slots[s.layer][s.output].info);
        LayerContext ctx(doc, layer, inputs);
        if (layer.type == "Parameter") {
            // A shape given by the caller replaces the file's, and the shapes of later layers
            // follow from it.
            auto it = input_shapes.find(layer.name);
            ctx.parameter_shape = it == input_shapes.end() ? parameter_shape(layer) : it->second;
        }
        for_layer(doc, layer, [&] {
            rule->infer(ctx);
            // Every value the network holds must have a size that can be counted.
            for (const auto& out : ctx.outputs) element_count(out.shape);
        });
        // Also keeps layer.outputs[k] in range in the loop below.
        if (ctx.outputs.size() != layer.outputs.size())
            fail(doc, layer, "the file gives it " + std::to_string(layer.outputs.size()) + " outputs, the layer type has " +
                                 std::to_string(ctx.outputs.size()));
        for (size_t k = 0; k < ctx.outputs.size(); ++k) {
            const Shape& stated = layer.outputs[k].dims;
            const Shape& worked = ctx.outputs[k].shape;
            bool same = stated.size() == worked.size();
            // A negative stated dimension accepts any size: [-1,3,224] agrees with [8,3,224] but
            // not with [8,3,256]. The number of dimensions has to match in either case.
            for (size_t d = 0; same && d < stated.size(); ++d) same = stated[d] < 0 || stated[d] == worked[d];
            if (check_file_shapes && !same)
                fail(doc, layer, "its output " + std::to_string(k) + " comes out as " + shape_string(worked) +
                                     ", the file says " + shape_string(stated));
            Slot slot;
            slot.info = std::move(ctx.outputs[k]);
            slot.where = slot.info.constant ? Where::known : Where::unset;
            slots[l].push_back(std::move(slot));
        }
    }
    return slots;
}

// What a layer's emit rule sees of the graph: it turns the input and output numbers of the current
// layer into names in the graph. start() has to be called before each rule, since the numbers are
// looked up in the layer it sets.
class Emitter : public OnnxEmitter {
public:
    Emitter(const IrDocument& doc, Slots& slots, OnnxGraphWriter& writer, size_t& counter)
        : doc_(doc), slots_(slots), writer_(writer), counter_(counter) {}

    void start(size_t layer) { layer_ = layer; }

    std::string input(size_t i) override { return input_as(i, false); }
    std::string float_input(size_t i) override { return input_as(i, true); }

    // Asking for the name is what marks the output as produced by the graph. An output that the
    // rule neither asks for nor aliases keeps its earlier state, and if that is unset, a layer
    // reading it fails.
    std::string output(size_t i) override {
        Slot& slot = slots_[layer_][i];
        slot.where = Where::runtime;
        slot.name = value_name(doc_.layers[layer_], i);
        return slot.name;
    }

    std::string constant(const std::vector<int64_t>& values) override {
        // The counter is shared with temporary() and with the Identity outputs made in
        // compile_ir(), so no number is handed out twice within a network.
        const std::string name = "c" + std::to_string(counter_++);
        writer_.add_initializer(name, {int64_t(values.size())}, values);
        return name;
    }

    std::string constant(const HostTensor& value) override {
        const std::string name = "c" + std::to_string(counter_++);
        if (value.is_float()) writer_.add_initializer(name, value.shape, value.floats);
        else writer_.add_initializer(name, value.shape, value.ints);
        return name;
    }

    std::string temporary() override { return "t" + std::to_string(counter_++); }

    void node(const std::string& op_type, const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
              const std::vector<OnnxAttribute>& attributes) override {
        writer_.add_node(op_type, inputs, outputs, attributes);
    }

    // Passes an input through without a node: the output takes over the input's name, so several
    // slots can carry the same name.
    void alias(size_t output, size_t input_index) override {
        const std::string name = input(input_index);
        Slot& slot = slots_[layer_][output];
        slot.where = Where::runtime;
        slot.name = name;
    }

private:
    std::string input_as(size_t i, bool as_float) {
        const IrLayer& layer = doc_.layers[layer_];
        const IrSource& src = layer.sources.at(i);
        Slot& slot = slots_[src.layer][src.output];
        switch (slot.where) {
            case Where::known: {
                // A constant read by several layers is stored once for each form asked for. Output
                // 0 of layer 3 has the key "3:0" as it is and "3:0f" as floats, because one reader
                // may need whole numbers where another needs floats.
                const std::string key = std::to_string(src.layer) + ":" + std::to_string(src.output) + (as_float ? "f" : "");
                auto it = initializers_.find(key);
                if (it != initializers_.end()) return it->second;
                const HostTensor& value = *slot.info.constant;
                const std::string name = constant(as_float ? value.converted(ElementType::f32) : value);
                initializers_[key] = name;
                return name;
            }
            case Where::runtime: return slot.name;
            // The graph runs to its end before the first host step, so no node can wait for a host
            // value.
            case Where::host:
                fail(doc_, layer, "it reads the output of " + doc_.layers[src.layer].describe() +
                                      ", which runs after the runtime; only results and other such layers may");
            case Where::unset: break;
        }
        fail(doc_, layer, "it reads output " + std::to_string(src.output) + " of " + doc_.layers[src.layer].describe() +
                              ", which the importer does not produce");
    }

    const IrDocument& doc_;
    Slots& slots_;
    OnnxGraphWriter& writer_;
    size_t& counter_;
    size_t layer_ = 0;
    std::map<std::string, std::string> initializers_;
};

}  // namespace

std::vector<CompiledNetwork::Input> ir_inputs(const IrDocument& doc) {
    std::vector<const IrLayer*> params;
    for (const auto& layer : doc.layers)
        if (layer.type == "Parameter") params.push_back(&layer);
    // Sorted by name so that the order does not depend on where the file puts its parameters.
    std::sort(params.begin(), params.end(), [](auto* a, auto* b) { return a->name < b->name; });
    std::vector<CompiledNetwork::Input> inputs;
    for (const IrLayer* p : params) inputs.push_back({p->name, parameter_shape(*p)});
    return inputs;
}

// The second output of a two-output layer "split" is called "split.1"; a layer with a single
// output lends its plain name.
std::string ir_output_name(const IrLayer& producer, size_t output) {
    return producer.outputs.size() > 1 ? producer.name + "." + std::to_string(output) : producer.name;
}

std::vector<CompiledNetwork::Output> ir_outputs(const IrDocument& doc, const std::map<std::string, Shape>& input_shapes) {
    // The shapes stated in the file are not compared here, so a reshaped network can be asked for
    // its outputs. No graph is built either, which is why the value names below stay blank.
    const Slots slots = analyse(doc, input_shapes, false);
    std::vector<CompiledNetwork::Output> outputs;
    for (const auto& layer : doc.layers) {
        if (layer.type != "Result") continue;
        const IrSource& src = layer.sources.at(0);
        outputs.push_back({ir_output_name(doc.layers[src.layer], src.output), "", slots[src.layer][src.output].info.shape});
    }
    std::sort(outputs.begin(), outputs.end(), [](auto& a, auto& b) { return a.name < b.name; });
    return outputs;
}

CompiledNetwork compile_ir(const IrDocument& doc, const std::map<std::string, Shape>& input_shapes,
                           bool check_file_shapes) {
    Slots slots = analyse(doc, input_shapes, check_file_shapes);
    CompiledNetwork net;
    OnnxGraphWriter writer;
    size_t counter = 0;
    Emitter emitter(doc, slots, writer, counter);
    std::vector<std::pair<size_t, const IrLayer*>> results;  // (file index, Result layer)
    std::vector<std::string> wanted;                         // runtime values read by outputs or host steps
    // Makes a value available outside the graph and returns its name. A constant is copied into
    // net.known and a runtime value is listed as a graph output, each once however many readers it
    // has; a host value was already produced by an earlier step.
    auto want = [&](const Slot& slot, const IrLayer& reader) -> std::string {
        switch (slot.where) {
            case Where::known: {
                if (!net.known.count(slot.name)) net.known[slot.name] = to_tensor(*slot.info.constant);
                return slot.name;
            }
            case Where::runtime:
                if (std::find(wanted.begin(), wanted.end(), slot.name) == wanted.end()) wanted.push_back(slot.name);
                return slot.name;
            case Where::host: return slot.name;
            case Where::unset: break;
        }
        fail(doc, reader, "it reads an output that the importer does not produce");
    };

    for (size_t l = 0; l < doc.layers.size(); ++l) {
        const IrLayer& layer = doc.layers[l];
        // analyse() leaves the names blank. Constants get theirs before any later layer can read
        // them, as want() files them in net.known by name.
        for (size_t k = 0; k < slots[l].size(); ++k)
            if (slots[l][k].where == Where::known) slots[l][k].name = value_name(layer, k);
        if (layer.type == "Result") {
            results.emplace_back(layer.file_index, &layer);
            continue;
        }
        if (layer.type == "Parameter") {
            Slot& slot = slots[l][0];
            slot.where = Where::runtime;
            // An input keeps its own name in the graph, since that is the name the caller feeds it
            // by.
            slot.name = layer.name;
            writer.add_input(layer.name, onnx_type(slot.info.type), slot.info.shape);
            continue;
        }
        // Layers whose outputs were all folded need no node; their values enter the graph as
        // initializers when a node reads them. The test also holds for a layer without outputs,
        // which is skipped too.
        const bool all_known = std::all_of(slots[l].begin(), slots[l].end(),
                                           [](const Slot& s) { return s.where == Where::known; });
        if (all_known) continue;
        std::vector<const ValueInfo*> inputs;
        for (const auto& s : layer.sources) inputs.push_back(&slots[s.layer][s.output].info);
        LayerContext ctx(doc, layer, inputs);
        // The rule gets the outputs worked out by analyse(); infer is not run a second time.
        for (const auto& s : slots[l]) ctx.outputs.push_back(s.info);
        const LayerRule* rule = find_layer_rule(layer.type);
        // Tested before emit, so a rule that has both runs as a host step.
        if (rule->host) {
            CompiledNetwork::HostStep step;
            step.kernel = for_layer(doc, layer, [&] { return rule->host(ctx); });
            for (const auto& s : layer.sources) step.inputs.push_back(want(slots[s.layer][s.output], layer));
            for (size_t k = 0; k < slots[l].size(); ++k) {
                // From here on a graph layer that reads this value fails in input_as(), while
                // later host steps and results may still use it.
                slots[l][k].where = Where::host;
                slots[l][k].name = value_name(layer, k);
                step.outputs.push_back(slots[l][k].name);
            }
            net.host_steps.push_back(std::move(step));
            continue;
        }
        // A rule with neither host nor emit can only fold constants, so reaching this point means
        // that analyse() could not fold the layer.
        if (!rule->emit) fail(doc, layer, "its inputs must be known before the network runs");
        emitter.start(l);
        for_layer(doc, layer, [&] { rule->emit(ctx, emitter); });
    }

    for (const auto& [index, result] : results) {
        const IrSource& src = result->sources.at(0);
        const Slot& slot = slots[src.layer][src.output];
        net.outputs.push_back({ir_output_name(doc.layers[src.layer], src.output), want(slot, *result), slot.info.shape});
    }
    // The same order as ir_outputs() gives, so the two lists can be matched by position.
    std::sort(net.outputs.begin(), net.outputs.end(), [](auto& a, auto& b) { return a.name < b.name; });
    for (const auto& input : ir_inputs(doc)) {
        auto it = input_shapes.find(input.name);
        net.inputs.push_back({input.name, it == input_shapes.end() ? input.shape : it->second});
    }

    // A graph output may not be one of its inputs: such values pass through an Identity node.
    std::map<std::string, const ValueInfo*> info_of;
    for (const auto& layer_slots : slots)
        for (const auto& s : layer_slots)
            if (s.where == Where::runtime) info_of[s.name] = &s.info;
    for (auto& name : wanted) {
        const ValueInfo* info = info_of.at(name);
        std::string out = name;
        // A parameter "x" read directly by a Result ends here: an Identity node copies "x" to,
        // say, "o0", and "o0" becomes the graph output.
        if (std::any_of(net.inputs.begin(), net.inputs.end(), [&](const auto& i) { return i.name == name; })) {
            out = "o" + std::to_string(counter++);
            writer.add_node("Identity", {name}, {out});
            // Each output and host step that was given the input's name must follow to the new
            // one, because only the new name is among the runtime outputs.
            for (auto& o : net.outputs)
                if (o.value == name) o.value = out;
            for (auto& step : net.host_steps)
                for (auto& i : step.inputs)
                    if (i == name) i = out;
        }
        writer.add_output(out, onnx_type(info->type), info->shape);
        net.runtime_outputs.push_back(out);
    }
    // When no output or host step reads a runtime value there is nothing for the graph to compute,
    // and no model is written.
    if (!net.runtime_outputs.empty()) net.onnx = writer.model_bytes(doc.name.empty() ? "network" : doc.name);
    return net;
}

}  // namespace vexmoro::inference
