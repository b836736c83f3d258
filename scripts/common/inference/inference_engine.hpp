#pragma once
// The inference seam: load a model file, feed named float inputs, read named float outputs.
// Two engines stand behind it: ONNX Runtime (fast) and OpenCV dnn.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vexmoro::inference {

struct Tensor {
    std::vector<int64_t> shape;
    std::vector<float> data;  // row-major over shape
};

std::string shape_text(const std::vector<int64_t>& shape);  // "[1,3,224,224]"

class Model {
public:
    virtual ~Model() = default;
    virtual const std::string& path() const = 0;
    virtual std::vector<std::string> input_names() const = 0;
    virtual std::vector<std::string> output_names() const = 0;
    // Runs the model once. Outputs come back in the order of output_names; an unknown name, a shape
    // the model does not accept or a runtime failure throws an error naming the model file.
    virtual std::vector<Tensor> run(const std::vector<std::pair<std::string, const Tensor*>>& inputs,
                                    const std::vector<std::string>& output_names) = 0;
};

class Engine {
public:
    virtual ~Engine() = default;
    virtual std::string name() const = 0;
    // Ending of the model files this engine reads (the converter writes one variant per engine).
    virtual std::string file_suffix() const = 0;
    // Loads a model; a missing or unreadable file throws FileNotFoundError / RuntimeError naming it.
    virtual std::unique_ptr<Model> load(const std::string& path) = 0;
    // Loads a model from the bytes of a model file built in memory; `name` stands for the file in every
    // message (a bad model throws RuntimeError "cannot load model <name>: ...").
    virtual std::unique_ptr<Model> load_bytes(const std::string& bytes, const std::string& name) = 0;
};

// The engine every network runs on unless told otherwise: ONNX Runtime, one intra-op thread.
std::shared_ptr<Engine> default_engine();

}  // namespace vexmoro::inference
