#include "common/inference/inference_engine.hpp"

#include "common/inference/onnxruntime_engine.hpp"

namespace vexmoro::inference {

std::string shape_text(const std::vector<int64_t>& shape) {
    std::string s = "[";
    for (size_t i = 0; i < shape.size(); ++i) s += (i ? "," : "") + std::to_string(shape[i]);
    return s + "]";
}

std::shared_ptr<Engine> default_engine() { return std::make_shared<OnnxRuntimeEngine>(4); }

}  // namespace vexmoro::inference
