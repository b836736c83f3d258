#pragma once
// What the importer knows of each IR layer type: one rule per type gives the outputs' element types and
// shapes (and their values when every input is known while building), and writes the layer into the
// ONNX graph that the runtime runs; a few types run on our side after the runtime instead.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/inference/inference_engine.hpp"
#include "common/inference/ir_reader.hpp"
#include "common/inference/ir_tensor.hpp"
#include "common/inference/onnx_writer.hpp"

namespace vexmoro::inference {

struct ValueInfo {
    ElementType type = ElementType::f32;
    Shape shape;
    std::shared_ptr<const HostTensor> constant;  // the values, when they are known while building
};

class LayerContext {
public:
    LayerContext(const IrDocument& doc, const IrLayer& layer, std::vector<const ValueInfo*> inputs)
        : doc(doc), layer(layer), inputs_(std::move(inputs)) {}

    const IrDocument& doc;
    const IrLayer& layer;
    std::optional<Shape> parameter_shape;  // the shape a Parameter has now (after any reshape)
    std::vector<ValueInfo> outputs;        // set by the rule's infer

    size_t input_count() const { return inputs_.size(); }
    const ValueInfo& input(size_t i) const { return *inputs_.at(i); }
    const Shape& shape(size_t i) const { return input(i).shape; }
    const HostTensor* known(size_t i) const { return input(i).constant.get(); }
    // The values of input i, which this layer type needs known while building.
    const HostTensor& require_known(size_t i, const std::string& what) const;
    void require_inputs(size_t min, size_t max) const;

    bool has(const std::string& key) const { return layer.data.count(key) > 0; }
    std::string attr(const std::string& key) const;
    std::string attr(const std::string& key, const std::string& fallback) const;
    int64_t attr_int(const std::string& key) const;
    int64_t attr_int(const std::string& key, int64_t fallback) const;
    double attr_float(const std::string& key, double fallback) const;
    bool attr_bool(const std::string& key, bool fallback) const;
    std::vector<int64_t> attr_ints(const std::string& key) const;
    std::vector<int64_t> attr_ints(const std::string& key, const std::vector<int64_t>& fallback) const;
    std::vector<float> attr_floats(const std::string& key, const std::vector<float>& fallback) const;

    // An axis attribute or value, negative ones counted from the end, checked against the rank.
    int64_t normalize_axis(int64_t axis, int64_t rank) const;

    void set_output(ElementType type, Shape shape);
    void set_known_output(HostTensor value);

    [[noreturn]] void fail(const std::string& cause) const;

private:
    std::vector<const ValueInfo*> inputs_;
};

// Writes one layer into the ONNX graph under construction.
class OnnxEmitter {
public:
    virtual ~OnnxEmitter() = default;
    // The graph's name for input i (a known input becomes an initializer of its own type).
    virtual std::string input(size_t i) = 0;
    // The same, a known input written as float.
    virtual std::string float_input(size_t i) = 0;
    virtual std::string output(size_t i) = 0;
    virtual std::string constant(const std::vector<int64_t>& values) = 0;  // a 1-D int64 initializer
    virtual std::string constant(const HostTensor& value) = 0;
    virtual std::string temporary() = 0;
    virtual void node(const std::string& op_type, const std::vector<std::string>& inputs,
                      const std::vector<std::string>& outputs, const std::vector<OnnxAttribute>& attributes = {}) = 0;
    // Output i is input j unchanged: no node is written.
    virtual void alias(size_t output, size_t input) = 0;
};

// Runs on our side, on the runtime's results: float inputs in, float outputs out.
using HostKernel = std::function<std::vector<Tensor>(const std::vector<const Tensor*>& inputs)>;

struct LayerRule {
    std::string type;
    void (*infer)(LayerContext&);
    // Writes the layer into the graph; nullptr for layers whose outputs are always known while building.
    void (*emit)(const LayerContext&, OnnxEmitter&) = nullptr;
    // Set for layers that run on our side; their outputs may only feed other such layers or results.
    HostKernel (*host)(const LayerContext&) = nullptr;
};

// The rule of a type, nullptr for a type the importer does not know.
const LayerRule* find_layer_rule(const std::string& type);

// Rows of the rule table, one group per file.
std::vector<LayerRule> io_layer_rules();
std::vector<LayerRule> math_layer_rules();
std::vector<LayerRule> shape_layer_rules();
std::vector<LayerRule> conv_layer_rules();
std::vector<LayerRule> detection_layer_rules();

// Numpy-style broadcast of two shapes; nullopt when they do not broadcast.
std::optional<Shape> broadcast_shapes(const Shape& a, const Shape& b);

}  // namespace vexmoro::inference
