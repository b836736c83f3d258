#pragma once
// oneDNN runs a model whose every operator it has (the body landmark network's convolutions,
// clips, adds, poolings and resizes), on the calling thread, with each convolution's activation
// and residual add fused into it; a model with any other operator goes to the engine behind it
// (ONNX Runtime). Its AVX2 kernels run that network about a fifth faster than the runtime's.
#include <memory>
#include <string>

#include "common/inference/inference_engine.hpp"
#include "common/inference/onnx_graph.hpp"

namespace vexmoro::inference {

class DnnlEngine : public Engine {
public:
    explicit DnnlEngine(std::shared_ptr<Engine> fallback);
    std::string name() const override { return fallback_->name(); }
    std::string file_suffix() const override { return fallback_->file_suffix(); }
    std::unique_ptr<Model> load(const std::string& path) override;
    std::unique_ptr<Model> load_bytes(const std::string& bytes, const std::string& name) override;

private:
    std::shared_ptr<Engine> fallback_;
};

// The oneDNN plan of a graph; null, with the reason in `why`, where an operator or a layout of the
// graph has no oneDNN counterpart here. `name` stands for the model file in messages.
std::unique_ptr<Model> dnnl_model(const OnnxGraph& graph, const std::string& name, std::string& why);

}  // namespace vexmoro::inference
