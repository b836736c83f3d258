/*
 * Loads IR networks, compiles them for an engine and runs them either directly or through numbered
 * asynchronous requests. The core reads a document into a network description, whose inputs may be
 * reshaped before loading; loading compiles that description for its current shapes. Both ways of
 * running first pass the inputs through prepare and end in the virtual run, which feeds the
 * engine's model and then computes the remaining host steps. Each request has one lazily started
 * worker thread, and an atomic claim on the job decides whether the worker or the waiting caller
 * executes it. Requests must be finished before the loaded network's members are destroyed,
 * because their jobs call back into it.
 */
#include "common/inference/openvino_runtime.hpp"

#include <algorithm>

#include "common/errors.hpp"

namespace vexmoro::inference {

namespace {

// Shapes that differ only by leading axes of size 1 hold the same values in the same order.
bool same_but_leading_ones(const Shape& a, const Shape& b) {
    // Drops the leading ones: [1, 1, 3, 4] and [3, 4] both become [3, 4]. A shape of ones only
    // becomes empty, so [1] and [1, 1] match too.
    auto strip = [](const Shape& s) {
        size_t k = 0;
        while (k < s.size() && s[k] == 1) ++k;
        return Shape(s.begin() + long(k), s.end());
    };
    return strip(a) == strip(b);
}

}  // namespace

// ---------------------------------------------------------------- IENetwork

IENetwork::IENetwork(std::shared_ptr<const IrDocument> doc) : doc_(std::move(doc)) {
    for (const auto& input : ir_inputs(*doc_)) inputs_.push_back({input.name, input.shape});
    describe_outputs();
}

// Rebuilds outputs_ from the current inputs_, so it has to run after every change to them. It
// clears the list first and may throw midway, which is why reshape describes the outputs again
// after a failure.
void IENetwork::describe_outputs() {
    outputs_.clear();
    // The output shapes follow from the input shapes; a network with open input sizes states its own.
    bool open = false;
    for (const auto& input : inputs_)
        open = open || std::any_of(input.shape.begin(), input.shape.end(), [](int64_t d) { return d < 0; });
    if (open) {
        for (const auto& layer : doc_->layers) {
            if (layer.type != "Result") continue;
            // A Result layer only marks an output; the name and the stated dims come from the
            // layer that feeds it.
            const IrSource& src = layer.sources.at(0);
            const IrLayer& producer = doc_->layers[src.layer];
            outputs_.push_back({ir_output_name(producer, src.output), producer.outputs[src.output].dims});
        }
        // Layers come in document order, while callers are promised outputs ordered by name.
        std::sort(outputs_.begin(), outputs_.end(), [](auto& a, auto& b) { return a.name < b.name; });
        return;
    }
    for (const auto& output : ir_outputs(*doc_, input_shapes())) outputs_.push_back({output.name, output.shape});
}

std::map<std::string, Shape> IENetwork::input_shapes() const {
    std::map<std::string, Shape> shapes;
    for (const auto& input : inputs_) shapes[input.name] = input.shape;
    return shapes;
}

// The first pass checks every entry and the second applies them, so one bad entry leaves the
// network untouched. New sizes must be positive and keep the rank: [-1, 3, 64, 64] can become [1,
// 3, 64, 64] but not [3, 64, 64].
void IENetwork::reshape(const std::map<std::string, Shape>& shapes) {
    for (const auto& [name, shape] : shapes) {
        const std::string& wanted = name;  // clang 14 lets no lambda capture a structured binding
        auto it = std::find_if(inputs_.begin(), inputs_.end(), [&](const DataInfo& i) { return i.name == wanted; });
        if (it == inputs_.end()) throw ValueError("network " + path() + " has no input '" + name + "'");
        if (it->shape.size() != shape.size() || std::any_of(shape.begin(), shape.end(), [](int64_t d) { return d <= 0; }))
            throw ValueError("network " + path() + ": input '" + name + "' of shape " + shape_string(it->shape) +
                             " cannot take the shape " + shape_string(shape));
    }
    // Kept for the rollback, since shapes valid on their own may still fail when the output shapes
    // are derived from them.
    auto previous = inputs_;
    for (const auto& [name, shape] : shapes)
        for (auto& input : inputs_)
            if (input.name == name) input.shape = shape;
    try {
        describe_outputs();
    } catch (...) {
        inputs_ = std::move(previous);
        describe_outputs();
        throw;
    }
    // Set only after success; loading passes the negated flag on to compile_ir.
    reshaped_ = true;
}

// ---------------------------------------------------------------- InferRequest

void InferRequest::execute(Job& job) {
    // The caller must have claimed the job first. An exception is stored in the promise for wait
    // to rethrow; escaping from the worker thread it would terminate the process.
    try {
        job.run();
        job.done.set_value();
    } catch (...) {
        job.done.set_exception(std::current_exception());
    }
}

void InferRequest::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        // The predicate also covers spurious wake-ups and a job queued before the worker got here.
        wake_.wait(lock, [&] { return stopping_ || queued_; });
        if (stopping_) return;
        auto job = std::move(queued_);
        // The run goes on without the mutex, so that wait and finish can take it meanwhile.
        lock.unlock();
        // The exchange returns false to exactly one of the worker, wait and finish, so a job is
        // executed at most once.
        if (!job->claimed.exchange(true)) execute(*job);
        lock.lock();
    }
}

void InferRequest::wait() {
    // The future is invalid before the first start and again after get() below, so a repeated wait
    // returns at once and an error is thrown only once.
    if (!done_.valid()) return;
    if (current_ && !current_->claimed.exchange(true)) {
        {
            std::lock_guard lock(mutex_);
            // Spares the worker a job that is already claimed. If the worker has taken it by now,
            // its own exchange sees the claim and skips the job.
            if (queued_ == current_) queued_.reset();
        }
        execute(*current_);
    }
    done_.get();  // rethrows what the run threw
}

void InferRequest::start(std::function<OutputMap(PerfCounts&)> run, const std::string& what) {
    // A job that is queued but not begun counts as running too. One that has ended without a wait
    // may be replaced, and its stored error is then dropped.
    if (done_.valid() && done_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        throw RuntimeError(what + " is still running");
    outputs_.clear();
    perf_.clear();
    auto job = std::make_shared<Job>();
    // Results are built in locals and stored only on success, so a failed run leaves the outputs
    // and counters cleared.
    job->run = [this, run = std::move(run)] {
        PerfCounts perf;
        OutputMap out = run(perf);
        outputs_ = std::move(out);
        perf_ = std::move(perf);
    };
    done_ = job->done.get_future();
    {
        std::lock_guard lock(mutex_);
        current_ = job;
        queued_ = job;
        // The thread is created on the first start, so requests that are never started cost none.
        // It blocks on mutex_ until this scope ends and then finds the job queued.
        if (!worker_.joinable()) worker_ = std::thread(&InferRequest::work, this);
    }
    wake_.notify_one();
}

// Calling it again does no harm, as happens when finish_requests is followed by the request's
// destructor. stopping_ is never reset, so no worker takes a job afterwards.
void InferRequest::finish() {
    if (current_) current_->claimed.exchange(true);  // one not yet begun never begins
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable()) worker_.join();
}

// ---------------------------------------------------------------- ExecutableNetwork

ExecutableNetwork::ExecutableNetwork(std::string path, std::vector<DataInfo> inputs, std::vector<DataInfo> outputs,
                                     int num_requests)
    : path_(std::move(path)), inputs_(std::move(inputs)), outputs_(std::move(outputs)) {
    if (num_requests < 1) throw ValueError("network " + path_ + ": the number of requests must be at least 1");
    // Requests hold a mutex and a thread and cannot be moved, so the vector stores pointers to
    // them.
    for (int i = 0; i < num_requests; ++i) requests_.push_back(std::make_unique<InferRequest>());
}

void ExecutableNetwork::finish_requests() {
    for (auto& r : requests_) r->finish();
}

// Returns a checked copy holding exactly the network's inputs: unknown names are refused first,
// then missing ones, then wrong shapes and value counts.
InputMap ExecutableNetwork::prepare(const InputMap& inputs) const {
    for (const auto& entry : inputs) {
        const std::string& name = entry.first;
        if (std::none_of(inputs_.begin(), inputs_.end(), [&](const DataInfo& i) { return i.name == name; }))
            throw ValueError("network " + path_ + " has no input '" + name + "'");
    }
    InputMap ready;
    for (const auto& input : inputs_) {
        auto it = inputs.find(input.name);
        if (it == inputs.end()) throw ValueError("network " + path_ + ": the input '" + input.name + "' is missing");
        Tensor t = it->second;
        // Only the shape label changes, the values stay as they are: [3, 64, 64] is taken as [1,
        // 3, 64, 64].
        if (t.shape != input.shape && same_but_leading_ones(t.shape, input.shape)) t.shape = input.shape;
        if (t.shape != input.shape)
            throw ValueError("network " + path_ + ": input '" + input.name + "' expects shape " +
                             shape_string(input.shape) + ", got " + shape_string(t.shape));
        if (int64_t(t.data.size()) != element_count(t.shape))
            throw ValueError("network " + path_ + ": input '" + input.name + "' of shape " + shape_string(t.shape) +
                             " holds " + std::to_string(t.data.size()) + " values");
        ready.emplace(input.name, std::move(t));
    }
    return ready;
}

OutputMap ExecutableNetwork::infer(const InputMap& inputs) { return run(prepare(inputs), nullptr); }

void ExecutableNetwork::start_async(int request_id, const InputMap& inputs) {
    InferRequest& r = request(request_id);
    // prepare runs here on the caller's thread, so bad inputs throw from this call and not from
    // wait. The job owns the prepared copy, and the caller may change its tensors afterwards.
    r.start([this, ready = prepare(inputs)](PerfCounts& perf) { return run(ready, &perf); },
            "network " + path_ + ": request " + std::to_string(request_id));
}

InferRequest& ExecutableNetwork::request(int request_id) {
    if (request_id < 0 || size_t(request_id) >= requests_.size())
        throw IndexError("network " + path_ + " has no request " + std::to_string(request_id) + " (it has " +
                         std::to_string(requests_.size()) + ")");
    return *requests_[size_t(request_id)];
}

// ---------------------------------------------------------------- IrExecutableNetwork

IrExecutableNetwork::IrExecutableNetwork(const IENetwork& network, std::shared_ptr<Engine> engine, int num_requests)
    : IrExecutableNetwork(network, compile_ir(network.document(), network.input_shapes(), !network.reshaped()),
                          std::move(engine), num_requests) {}

// Takes the compiled network as a parameter because the base class needs its input and output
// shapes and is built before any member. The lambdas therefore read it before it is moved into
// compiled_.
IrExecutableNetwork::IrExecutableNetwork(const IENetwork& network, CompiledNetwork compiled,
                                         std::shared_ptr<Engine> engine, int num_requests)
    : ExecutableNetwork(
          network.path(),
          [&] {
              std::vector<DataInfo> v;
              for (const auto& i : compiled.inputs) v.push_back({i.name, i.shape});
              return v;
          }(),
          [&] {
              std::vector<DataInfo> v;
              for (const auto& o : compiled.outputs) v.push_back({o.name, o.shape});
              return v;
          }(),
          num_requests),
      engine_name_(engine->name()),
      compiled_(std::move(compiled)) {
    // Without ONNX bytes there is nothing for the engine to run; model_ stays null and run relies
    // on known values and host steps alone.
    if (!compiled_.onnx.empty()) model_ = engine->load_bytes(compiled_.onnx, path());
}

// Jobs call the virtual run and use model_, so they must end here; the base destructor would come
// after both are gone.
IrExecutableNetwork::~IrExecutableNetwork() { finish_requests(); }

OutputMap IrExecutableNetwork::run(const InputMap& inputs, PerfCounts* perf) {
    const auto started = std::chrono::steady_clock::now();
    // Maps value names to tensors owned elsewhere: by compiled_, produced or step_results. Those
    // must stay in place until the outputs are copied.
    std::map<std::string, const Tensor*> values;
    for (const auto& [name, tensor] : compiled_.known) values[name] = &tensor;
    std::vector<Tensor> produced;
    if (model_) {
        std::vector<std::pair<std::string, const Tensor*>> feed;
        for (const auto& [name, tensor] : inputs) feed.emplace_back(name, &tensor);
        // Covers only the engine's run, so host steps of several requests can proceed in parallel.
        std::lock_guard lock(run_mutex_);
        produced = model_->run(feed, compiled_.runtime_outputs);
    }
    // Relies on the model returning its tensors in the order of the requested names.
    for (size_t i = 0; i < produced.size(); ++i) values[compiled_.runtime_outputs[i]] = &produced[i];
    std::vector<std::vector<Tensor>> step_results;
    step_results.reserve(compiled_.host_steps.size());
    // Steps must be ordered so that the inputs of each are already in values; at() throws for a
    // name not yet there.
    for (const auto& step : compiled_.host_steps) {
        std::vector<const Tensor*> in;
        for (const auto& name : step.inputs) in.push_back(values.at(name));
        step_results.push_back(step.kernel(in));
        for (size_t k = 0; k < step.outputs.size(); ++k) values[step.outputs[k]] = &step_results.back()[k];
    }
    OutputMap outputs;
    // Copies the tensors, since their owners are either local to this run or shared with later
    // ones.
    for (const auto& output : compiled_.outputs) outputs[output.name] = *values.at(output.value);
    if (perf) {
        // The time includes any wait for run_mutex_ as well as the host steps.
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        (*perf)[path()] = PerfCount{"EXECUTED", "Network", engine_name_, took.count()};
    }
    return outputs;
}

// ---------------------------------------------------------------- IECore

IECore::IECore(std::shared_ptr<Engine> engine)
    : engine_(engine ? std::move(engine) : default_engine()) {}

IENetwork IECore::read_network(const std::string& model, const std::string& weights) const {
    return IENetwork(std::make_shared<const IrDocument>(read_ir(model, weights)));
}

std::shared_ptr<ExecutableNetwork> IECore::load_network(const IENetwork& network, const std::string& device_name,
                                                        int num_requests) const {
    // The list is returned by value, so it is held in a local for begin and end to belong to the
    // same vector.
    const auto devices = available_devices();
    if (std::find(devices.begin(), devices.end(), device_name) == devices.end())
        throw RuntimeError("cannot load network " + network.path() + " on the device '" + device_name +
                           "': the only device is CPU");
    // Compilation happens in this constructor, so reshaping the description later does not affect
    // the loaded network.
    return std::make_shared<IrExecutableNetwork>(network, engine_, num_requests);
}

}  // namespace vexmoro::inference
