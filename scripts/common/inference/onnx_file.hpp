#pragma once
// Reads the graph inputs (names and shapes) from an .onnx file's protobuf, for engines that do not
// report them.
#include <cstdint>
#include <string>
#include <vector>

namespace vexmoro::inference {

struct OnnxInput {
    std::string name;
    std::vector<int64_t> shape;  // -1 for a dimension without a fixed size
};

// Throws RuntimeError naming the file when the bytes are not a readable ONNX model.
std::vector<OnnxInput> read_onnx_inputs(const std::string& path);
// The same for the bytes of a model file held in memory; `name` stands for the file in messages.
std::vector<OnnxInput> read_onnx_inputs_from_bytes(const std::string& bytes, const std::string& name);

}  // namespace vexmoro::inference
