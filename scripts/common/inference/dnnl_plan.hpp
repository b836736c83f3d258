#pragma once
// What the oneDNN graph builder hands its model: the primitives in order with their arguments,
// and the plain row-major buffers where inputs and outputs wait between the caller and the plan.
#include <dnnl.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/inference/inference_engine.hpp"

namespace vexmoro::inference::dnnl_plan {

// Thrown while a plan is built where the graph holds what this engine cannot run; the model then
// goes to the engine behind.
struct Unsupported {
    std::string why;
};

[[noreturn]] inline void unsupported(const std::string& why) { throw Unsupported{why}; }

struct Step {
    dnnl::primitive primitive;
    std::unordered_map<int, dnnl::memory> args;
};

struct External {
    std::string name;
    std::vector<int64_t> dims;
    dnnl::memory memory;  // row-major over dims
};

struct Plan {
    dnnl::engine engine;
    dnnl::stream stream;
    std::vector<Step> steps;
    std::vector<External> inputs, outputs;
    std::vector<std::shared_ptr<void>> buffers;  // the intermediate values' memory
};

// The intermediate values' memory: a value's buffer is handed on to a later one once the last step
// that reads it has run, so a run touches a few buffers' worth of memory instead of one per value
// (the body landmark network's values would take about 30 MB).
class Buffers {
public:
    explicit Buffers(dnnl::engine engine) : engine_(std::move(engine)) {}
    // A value's memory; its buffer is given by place().
    dnnl::memory fresh(const dnnl::memory::desc& desc);
    // The bytes of `base` seen with another description.
    dnnl::memory view(const dnnl::memory& base, const dnnl::memory::desc& desc);
    // Gives every value a buffer of its own for the steps from its first to its last; `kept`
    // (the outputs) keep theirs to the end.
    std::vector<std::shared_ptr<void>> place(const std::vector<Step>& steps, const std::vector<dnnl::memory>& kept);

private:
    struct Slot {
        dnnl::memory memory;
        std::vector<dnnl::memory> views;
    };
    dnnl::engine engine_;
    std::vector<Slot> slots_;
};

// oneDNN parallelises with OpenMP, whose default is a thread per processor: at camera rate one
// thread costs the least CPU a frame. The setting is the calling thread's own.
void one_thread();

std::unique_ptr<Model> make_model(std::string path, Plan plan);

}  // namespace vexmoro::inference::dnnl_plan
