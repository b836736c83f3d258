/*
 * Runs a network that was already built as a list of oneDNN primitives, behind the Model
 * interface. A run copies the caller's tensors into the plan's input buffers, executes the steps
 * in order on one stream and copies the wanted output buffers into new tensors. The buffers belong
 * to the plan and are reused by the next run, so one mutex covers everything from the first copy
 * in to the last copy out.
 */
#include <algorithm>
#include <cstring>
#include <mutex>

#include "common/errors.hpp"
#include "common/inference/dnnl_plan.hpp"
#include "common/inference/ir_arithmetic.hpp"

// libgomp, oneDNN's OpenMP runtime, is linked without compiling for OpenMP, so its one setting
// is declared here.
extern "C" void omp_set_num_threads(int);

namespace vexmoro::inference::dnnl_plan {

void one_thread() { omp_set_num_threads(1); }

namespace {

class DnnlModel : public Model {
public:
    DnnlModel(std::string path, Plan plan) : path_(std::move(path)), plan_(std::move(plan)) {}

    const std::string& path() const override { return path_; }
    std::vector<std::string> input_names() const override { return names(plan_.inputs); }
    std::vector<std::string> output_names() const override { return names(plan_.outputs); }

    std::vector<Tensor> run(const std::vector<std::pair<std::string, const Tensor*>>& inputs,
                            const std::vector<std::string>& output_names) override {
        std::vector<const External*> wanted;
        // Resolved before the lock and before any buffer is written, so an unknown output name
        // costs no run. The pointers stay good because the plan's lists do not change after
        // construction.
        for (const auto& name : output_names) wanted.push_back(&find(plan_.outputs, name, "output"));
        std::lock_guard lock(mutex_);  // the plan's intermediate values live in it
        for (const auto& [name, tensor] : inputs) store(find(plan_.inputs, name, "input"), *tensor);
        if (inputs.size() != plan_.inputs.size())
            throw ValueError("model " + path_ + " takes " + std::to_string(plan_.inputs.size()) + " inputs, got " +
                             std::to_string(inputs.size()));
        // Set on every run because the setting belongs to the calling thread, which need not be
        // the one that built the model or ran it last.
        one_thread();
        try {
            for (Step& s : plan_.steps) s.primitive.execute(plan_.stream, s.args);
            // execute() may return before the work is done, so the output buffers can be read only
            // after this wait.
            plan_.stream.wait();
        } catch (const dnnl::error& e) {
            throw RuntimeError("model " + path_ + ": the run failed (" + e.what() + ")");
        }
        std::vector<Tensor> result;
        for (const External* e : wanted) {
            const auto* data = static_cast<const float*>(e->memory.get_data_handle());
            // Copied while the lock is held, since the next run overwrites the same buffer.
            result.push_back({e->dims, std::vector<float>(data, data + count(e->dims))});
        }
        return result;
    }

private:
    static size_t count(const std::vector<int64_t>& dims) { return size_t(element_count(dims)); }
    static std::vector<std::string> names(const std::vector<External>& side) {
        std::vector<std::string> out;
        for (const auto& e : side) out.push_back(e.name);
        return out;
    }
    External& find(std::vector<External>& side, const std::string& name, const char* what) {
        for (auto& e : side)
            if (e.name == name) return e;
        throw ValueError("model " + path_ + " has no " + what + " '" + name + "'");
    }
    void store(External& e, const Tensor& tensor) const {
        // The whole shape must match, not just the count: [1,224,224,3] is refused where
        // [1,3,224,224] is expected, though both hold 150,528 values.
        if (tensor.shape != e.dims)
            throw ValueError("model " + path_ + ": input '" + e.name + "' expects shape " + shape_text(e.dims) +
                             ", got " + shape_text(tensor.shape));
        // Keeps the copy below within the buffer: the shape is the caller's claim, and the data
        // may be shorter or longer than it says.
        if (tensor.data.size() != count(e.dims))
            throw ValueError("model " + path_ + ": input '" + e.name + "' of shape " + shape_text(tensor.shape) +
                             " holds " + std::to_string(tensor.data.size()) + " values");
        std::memcpy(e.memory.get_data_handle(), tensor.data.data(), tensor.data.size() * sizeof(float));
    }

    std::string path_;
    Plan plan_;
    std::mutex mutex_;
};

}  // namespace

std::unique_ptr<Model> make_model(std::string path, Plan plan) {
    return std::make_unique<DnnlModel>(std::move(path), std::move(plan));
}

}  // namespace vexmoro::inference::dnnl_plan
