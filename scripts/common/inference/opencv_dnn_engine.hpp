#pragma once
// OpenCV dnn behind the inference seam. Reads the ".opencv.onnx" variant of a converted model.
#include "common/inference/inference_engine.hpp"

namespace vexmoro::inference {

class OpenCvDnnEngine : public Engine {
public:
    explicit OpenCvDnnEngine(int threads = 4);
    std::string name() const override { return "opencv-dnn"; }
    std::string file_suffix() const override { return ".opencv.onnx"; }
    std::unique_ptr<Model> load(const std::string& path) override;
    std::unique_ptr<Model> load_bytes(const std::string& bytes, const std::string& name) override;

private:
    int threads_;
};

}  // namespace vexmoro::inference
