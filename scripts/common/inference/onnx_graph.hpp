#pragma once
// An .onnx file's whole graph: its nodes with their attributes, its constant tensors and the names
// of its inputs and outputs, for engines that build their own plan from it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/inference/onnx_file.hpp"

namespace vexmoro::inference {

struct OnnxNodeAttribute {
    float f = 0;
    int64_t i = 0;
    std::string s;
    std::vector<float> floats;
    std::vector<int64_t> ints;
};

struct OnnxNode {
    std::string op_type;
    std::vector<std::string> inputs;  // "" where an optional input is left out
    std::vector<std::string> outputs;
    std::map<std::string, OnnxNodeAttribute> attributes;

    const OnnxNodeAttribute* attribute(const std::string& name) const;
    int64_t int_attribute(const std::string& name, int64_t fallback) const;
    std::vector<int64_t> ints_attribute(const std::string& name) const;  // empty when absent
    std::string text_attribute(const std::string& name, const std::string& fallback) const;
};

// A constant: float tensors keep `floats`, integer ones `ints` (both as the file's shape, row-major).
struct OnnxConstant {
    std::vector<int64_t> shape;
    std::vector<float> floats;
    std::vector<int64_t> ints;
    bool is_float = false;
};

struct OnnxGraph {
    std::vector<OnnxInput> inputs;   // the graph's inputs that are not constants
    std::vector<OnnxInput> outputs;  // with the shapes the file declares
    std::vector<OnnxNode> nodes;     // in the file's (topological) order
    std::map<std::string, OnnxConstant> constants;
};

// Throws RuntimeError "cannot load model <name>: not a valid ONNX file (...)" on unreadable bytes.
OnnxGraph read_onnx_graph_from_bytes(const std::string& bytes, const std::string& name);

}  // namespace vexmoro::inference
