#pragma once
// The calls of OpenVINO's inference engine that the eye networks are written against (a core that reads
// and loads networks, a network that can be reshaped, a loaded network with numbered inference requests),
// served by our own IR importer on the runtime behind the inference seam.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/inference/inference_engine.hpp"
#include "common/inference/ir_compiler.hpp"
#include "common/inference/ir_reader.hpp"

namespace vexmoro::inference {

// Name and shape of one input or output.
struct DataInfo {
    std::string name;
    Shape shape;
    std::string precision = "FP32";
};

using InputMap = std::map<std::string, Tensor>;
using OutputMap = std::map<std::string, Tensor>;

// A network as read from its files (read_network's result).
class IENetwork {
public:
    explicit IENetwork(std::shared_ptr<const IrDocument> doc);

    const std::string& name() const { return doc_->name; }
    const std::string& path() const { return doc_->xml_path; }
    // Inputs and outputs ordered by name, as the runtime's maps list them. An output is named after the
    // layer producing it ("name.1" for its output 1 when that layer has several).
    const std::vector<DataInfo>& input_info() const { return inputs_; }
    const std::vector<DataInfo>& inputs() const { return inputs_; }
    const std::vector<DataInfo>& outputs() const { return outputs_; }
    // Gives the named inputs new shapes (same rank); later loads build the network for them.
    void reshape(const std::map<std::string, Shape>& shapes);

    const IrDocument& document() const { return *doc_; }
    std::map<std::string, Shape> input_shapes() const;
    bool reshaped() const { return reshaped_; }

private:
    void describe_outputs();

    std::shared_ptr<const IrDocument> doc_;
    std::vector<DataInfo> inputs_, outputs_;
    bool reshaped_ = false;
};

struct PerfCount {
    std::string status = "EXECUTED";
    std::string layer_type;
    std::string exec_type;  // the runtime that ran it
    int64_t real_time = 0;  // microseconds
};

using PerfCounts = std::map<std::string, PerfCount>;

// One inference request. A started run goes to the request's own worker thread; a wait that comes
// before the worker has begun runs it on the waiting thread instead, so a caller that starts and waits
// at once pays no hand-over between threads.
class InferRequest {
public:
    InferRequest() = default;
    ~InferRequest() { finish(); }
    InferRequest(const InferRequest&) = delete;
    InferRequest& operator=(const InferRequest&) = delete;

    // Blocks until the request has finished; an error of the run is thrown here.
    void wait();
    const OutputMap& outputs() const { return outputs_; }
    PerfCounts get_perf_counts() const { return perf_; }

    // Starts `run`; fails when the request is still running.
    void start(std::function<OutputMap(PerfCounts&)> run, const std::string& what);
    // Lets a run in progress end and drops one not yet begun; the worker thread ends.
    void finish();

private:
    struct Job {
        std::function<void()> run;
        std::atomic<bool> claimed{false};
        std::promise<void> done;
    };
    static void execute(Job& job);
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<Job> queued_;  // started, not yet taken by the worker
    std::shared_ptr<Job> current_;
    std::future<void> done_;
    bool stopping_ = false;
    std::thread worker_;
    OutputMap outputs_;
    PerfCounts perf_;
};

// A network loaded for running (load_network's result) with its inference requests. The importer's
// networks are one kind; tests put scripted networks behind the same calls.
class ExecutableNetwork {
public:
    ExecutableNetwork(std::string path, std::vector<DataInfo> inputs, std::vector<DataInfo> outputs, int num_requests);
    virtual ~ExecutableNetwork() = default;
    ExecutableNetwork(const ExecutableNetwork&) = delete;
    ExecutableNetwork& operator=(const ExecutableNetwork&) = delete;

    const std::string& path() const { return path_; }
    const std::vector<DataInfo>& input_info() const { return inputs_; }
    const std::vector<DataInfo>& outputs() const { return outputs_; }

    // Runs the network on the caller's thread. Every input must be given; an input whose shape differs
    // from the network's only by leading axes of size 1 is taken as the network's shape.
    OutputMap infer(const InputMap& inputs);
    // Starts request `request_id` with its own copy of the inputs and returns at once.
    void start_async(int request_id, const InputMap& inputs);
    InferRequest& request(int request_id);
    size_t request_count() const { return requests_.size(); }

protected:
    // One run on inputs that have the network's names and shapes; may be called from request threads.
    virtual OutputMap run(const InputMap& inputs, PerfCounts* perf) = 0;
    // Waits for every request; a subclass calls it in its destructor, before its own members go.
    void finish_requests();

private:
    InputMap prepare(const InputMap& inputs) const;

    std::string path_;
    std::vector<DataInfo> inputs_, outputs_;
    std::vector<std::unique_ptr<InferRequest>> requests_;
};

// The importer's network: an IR network built for the runtime behind the inference seam.
class IrExecutableNetwork final : public ExecutableNetwork {
public:
    IrExecutableNetwork(const IENetwork& network, std::shared_ptr<Engine> engine, int num_requests);
    ~IrExecutableNetwork() override;

private:
    IrExecutableNetwork(const IENetwork& network, CompiledNetwork compiled, std::shared_ptr<Engine> engine,
                        int num_requests);
    OutputMap run(const InputMap& inputs, PerfCounts* perf) override;

    std::string engine_name_;
    CompiledNetwork compiled_;
    std::unique_ptr<Model> model_;
    std::mutex run_mutex_;  // runtimes differ in whether one model may run on two threads at once
};

class IECore {
public:
    // engine: the runtime that runs the networks; none means the project's default engine.
    explicit IECore(std::shared_ptr<Engine> engine = nullptr);

    // model: the description (.xml); weights: its .bin. Missing files throw FileNotFoundError, every other
    // fault of the files RuntimeError; both name the file and the cause.
    IENetwork read_network(const std::string& model, const std::string& weights) const;
    // Builds the network for the device ("CPU", the only one) with `num_requests` inference requests.
    std::shared_ptr<ExecutableNetwork> load_network(const IENetwork& network, const std::string& device_name,
                                                    int num_requests = 1) const;
    static std::vector<std::string> available_devices() { return {"CPU"}; }

private:
    std::shared_ptr<Engine> engine_;
};

}  // namespace vexmoro::inference
