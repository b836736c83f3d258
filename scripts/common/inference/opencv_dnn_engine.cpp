/*
 * Runs ONNX models on the CPU through OpenCV's dnn module, with float tensors in and out. Loading
 * from a path reads the file and then takes the same route as loading from bytes. The bytes are
 * parsed twice, once for the declared input names and shapes and once by OpenCV for the network
 * itself. A run checks the caller's names, shapes and value counts against the first reading
 * before the forward pass, so such mistakes surface as ValueError, while OpenCV errors while
 * loading or in the forward pass become RuntimeError.
 */
#include "common/inference/opencv_dnn_engine.hpp"

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "common/errors.hpp"
#include "common/inference/model_files.hpp"
#include "common/inference/onnx_file.hpp"

namespace vexmoro::inference {

namespace {

// A run changes the network's inputs and the process-wide thread count, so runs on one model must
// not overlap.
class CvModel : public Model {
public:
    // The model of a model file's bytes, which `path` names in messages.
    CvModel(const std::string& path, int threads, const std::string& bytes) : path_(path), threads_(threads) {
        inputs_ = read_onnx_inputs_from_bytes(bytes, path);
        try {
            net_ = cv::dnn::readNetFromONNX(bytes.data(), bytes.size());
        } catch (const cv::Exception& e) {
            throw RuntimeError("cannot load model " + path + ": " + e.what());
        }
        if (net_.empty()) throw RuntimeError("cannot load model " + path + ": OpenCV read an empty network");
        net_.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        net_.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        // These names are the full set that run accepts as outputs.
        for (const auto& n : net_.getUnconnectedOutLayersNames()) outputs_.push_back(n);
    }

    const std::string& path() const override { return path_; }
    std::vector<std::string> input_names() const override {
        std::vector<std::string> names;
        for (const auto& i : inputs_) names.push_back(i.name);
        return names;
    }
    std::vector<std::string> output_names() const override { return outputs_; }

    std::vector<Tensor> run(const std::vector<std::pair<std::string, const Tensor*>>& inputs,
                            const std::vector<std::string>& output_names) override {
        for (const auto& name : output_names)
            if (std::find(outputs_.begin(), outputs_.end(), name) == outputs_.end())
                throw ValueError("model " + path_ + " has no output '" + name + "'");
        std::vector<cv::Mat> blobs;
        for (const auto& [name, tensor] : inputs) {
            check_input(name, *tensor);
            std::vector<int> dims(tensor->shape.begin(), tensor->shape.end());
            // The Mat is only a header over the tensor's own storage, so nothing is copied here.
            // Its constructor takes a non-const pointer, hence the cast.
            blobs.emplace_back(static_cast<int>(dims.size()), dims.data(), CV_32F,
                               const_cast<float*>(tensor->data.data()));
            net_.setInput(blobs.back(), name);
        }
        std::vector<cv::Mat> outs;
        // OpenCV's thread count is process-wide: set it for this run only.
        const int previous = cv::getNumThreads();
        cv::setNumThreads(threads_);
        try {
            std::vector<cv::String> names(output_names.begin(), output_names.end());
            // OpenCV fills outs in the order of names, so the results match output_names by
            // position.
            net_.forward(outs, names);
        } catch (const cv::Exception& e) {
            // The throw below skips the restore after the try block, so the count is put back here
            // as well.
            cv::setNumThreads(previous);
            throw RuntimeError("model " + path_ + ": " + e.what());
        }
        cv::setNumThreads(previous);
        std::vector<Tensor> result;
        for (const auto& m : outs) {
            Tensor t;
            for (int d = 0; d < m.dims; ++d) t.shape.push_back(m.size[d]);
            // The copy below reads total() floats from one pointer, which needs the values packed
            // without gaps; clone packs them.
            cv::Mat flat = m.isContinuous() ? m : m.clone();
            const float* f = flat.ptr<float>();
            t.data.assign(f, f + flat.total());
            result.push_back(std::move(t));
        }
        return result;
    }

private:
    // A negative declared size accepts any size on that axis: [-1, 3, 64, 64] takes [2, 3, 64,
    // 64], which must then hold 24576 values.
    void check_input(const std::string& name, const Tensor& tensor) const {
        auto it = std::find_if(inputs_.begin(), inputs_.end(), [&](const OnnxInput& i) { return i.name == name; });
        if (it == inputs_.end()) throw ValueError("model " + path_ + " has no input '" + name + "'");
        // Once the ranks differ, ok stays false and keeps the loop from indexing the declared
        // shape past its end.
        bool ok = it->shape.size() == tensor.shape.size();
        int64_t count = 1;
        for (size_t d = 0; d < tensor.shape.size(); ++d) {
            count *= tensor.shape[d];
            if (ok && it->shape[d] >= 0 && it->shape[d] != tensor.shape[d]) ok = false;
        }
        if (!ok)
            throw ValueError("model " + path_ + ": input '" + name + "' expects shape " + shape_text(it->shape) +
                             ", got " + shape_text(tensor.shape));
        if (count != static_cast<int64_t>(tensor.data.size()))
            throw ValueError("model " + path_ + ": input '" + name + "' of shape " + shape_text(tensor.shape) +
                             " holds " + std::to_string(tensor.data.size()) + " values");
    }

    std::string path_;
    int threads_;
    cv::dnn::Net net_;
    std::vector<OnnxInput> inputs_;
    std::vector<std::string> outputs_;
};

}  // namespace

std::unique_ptr<Model> OpenCvDnnEngine::load_bytes(const std::string& bytes, const std::string& name) {
    return std::make_unique<CvModel>(name, threads_, bytes);
}

OpenCvDnnEngine::OpenCvDnnEngine(int threads) : threads_(threads) {}

std::unique_ptr<Model> OpenCvDnnEngine::load(const std::string& path) {
    return load_bytes(read_model_file(path), path);
}

}  // namespace vexmoro::inference
