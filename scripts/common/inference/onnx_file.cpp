/*
 * Both readers end in the full graph parse of onnx_graph.cpp and keep just its inputs, so
 * constants a file also lists as inputs are already gone.
 */
#include "common/inference/onnx_file.hpp"

#include "common/inference/model_files.hpp"
#include "common/inference/onnx_graph.hpp"

namespace vexmoro::inference {

std::vector<OnnxInput> read_onnx_inputs(const std::string& path) {
    return read_onnx_inputs_from_bytes(read_model_file(path), path);
}

std::vector<OnnxInput> read_onnx_inputs_from_bytes(const std::string& bytes, const std::string& path) {
    return read_onnx_graph_from_bytes(bytes, path).inputs;
}

}  // namespace vexmoro::inference
