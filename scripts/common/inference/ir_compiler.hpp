#pragma once
// Builds an IR network for a runtime we have: every layer's output shape is worked out for the current
// input shapes, whatever can be computed before the network runs is computed (shape arithmetic, prior
// boxes, precision conversions of weights), the rest becomes one ONNX graph, and the layers that no
// runtime offers run on our side after it.
#include <map>
#include <string>
#include <vector>

#include "common/inference/inference_engine.hpp"
#include "common/inference/ir_layers.hpp"
#include "common/inference/ir_reader.hpp"

namespace vexmoro::inference {

struct CompiledNetwork {
    struct Input {
        std::string name;
        Shape shape;
    };
    struct Output {
        std::string name;   // the output's name as the network's users know it
        std::string value;  // where its values come from (see below)
        Shape shape;
    };
    struct HostStep {
        HostKernel kernel;
        std::vector<std::string> inputs, outputs;
    };

    std::vector<Input> inputs;    // by name, as the runtime's maps list them
    std::vector<Output> outputs;  // by name
    std::string onnx;             // the graph the runtime runs; empty when it has nothing to run
    std::vector<std::string> runtime_outputs;  // the values to ask the runtime for
    std::vector<HostStep> host_steps;          // in order, after the runtime
    std::map<std::string, Tensor> known;       // values computed while building that outputs or steps read
};

// The shape of each Parameter as the file states it (-1 for an open dimension), ordered by input name.
std::vector<CompiledNetwork::Input> ir_inputs(const IrDocument& doc);

// The name users know an output by: its producer's name, with the output's number when it has several.
std::string ir_output_name(const IrLayer& producer, size_t output);

// The network's outputs (names and shapes, no values) for the given input shapes: shape work only.
std::vector<CompiledNetwork::Output> ir_outputs(const IrDocument& doc, const std::map<std::string, Shape>& input_shapes);

// `input_shapes` gives every input's shape by name. With `check_file_shapes`, every output shape worked
// out must equal the one the file states (true when the network has its file's input shapes).
// Fails with RuntimeError naming the description file and the layer.
CompiledNetwork compile_ir(const IrDocument& doc, const std::map<std::string, Shape>& input_shapes,
                           bool check_file_shapes);

}  // namespace vexmoro::inference
