#pragma once
// Writes an ONNX model (protobuf wire format) for the graphs the IR importer builds: float and int64
// tensors, nodes of the default domain with int, float, ints, floats and text attributes.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vexmoro::inference {

enum class OnnxType : int { float32 = 1, int64 = 7 };

struct OnnxAttribute {
    std::string name;
    std::variant<int64_t, float, std::vector<int64_t>, std::vector<float>, std::string> value;
};

class OnnxGraphWriter {
public:
    // Graph inputs and outputs with their element type and static shape.
    void add_input(const std::string& name, OnnxType type, const std::vector<int64_t>& shape);
    void add_output(const std::string& name, OnnxType type, const std::vector<int64_t>& shape);
    void add_initializer(const std::string& name, const std::vector<int64_t>& shape, const std::vector<float>& values);
    void add_initializer(const std::string& name, const std::vector<int64_t>& shape,
                         const std::vector<int64_t>& values);
    void add_node(const std::string& op_type, const std::vector<std::string>& inputs,
                  const std::vector<std::string>& outputs, const std::vector<OnnxAttribute>& attributes = {});

    size_t node_count() const { return node_count_; }
    // The whole model: opset 13 of the default domain, the graph named `name`.
    std::string model_bytes(const std::string& name) const;

private:
    std::string nodes_, initializers_, inputs_, outputs_;
    size_t node_count_ = 0;
};

}  // namespace vexmoro::inference
