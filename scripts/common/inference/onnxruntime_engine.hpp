#pragma once
// ONNX Runtime behind the inference seam. libonnxruntime.so.1 ships without a header, so the library is
// opened with dlopen and the few entries of its C function table that we call are declared here by slot.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/inference/inference_engine.hpp"

namespace vexmoro::inference {

struct OrtLibrary;  // the opened library, its function table and the process's one environment

class OnnxRuntimeEngine : public Engine {
public:
    // Session configuration entries (key, value), added to every session after the engine's own.
    using ConfigEntries = std::vector<std::pair<std::string, std::string>>;

    // library: path of libonnxruntime.so.1 (empty: where setup put it). Fails with RuntimeError naming
    // the library when it cannot be opened or lacks the expected interface. Idle intra-op threads
    // never spin: they block between runs.
    explicit OnnxRuntimeEngine(int intra_op_threads = 1, const std::string& library = "", ConfigEntries config = {});
    std::string name() const override { return "onnxruntime"; }
    std::string file_suffix() const override { return ".onnx"; }
    std::unique_ptr<Model> load(const std::string& path) override;
    std::unique_ptr<Model> load_bytes(const std::string& bytes, const std::string& name) override;
    std::string version() const;  // "1.31.1"

private:
    std::shared_ptr<OrtLibrary> lib_;
    int threads_;
    ConfigEntries config_;
};

}  // namespace vexmoro::inference
