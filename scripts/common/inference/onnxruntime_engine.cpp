/*
 * Runs ONNX models through the ONNX Runtime's C interface, from a shared library opened at run
 * time. open_library loads it, fetches the function table and creates the environment, which
 * engines and models then share through an OrtLibrary. An engine turns a model file's bytes into
 * an OrtModel, which owns one session and learns its input and output names and input shapes on
 * creation. Each run checks its arguments against these, wraps the input tensors, calls the
 * runtime and copies the results out. C handles have no destructors, so the code releases them by
 * hand on both the normal and the error path.
 */
#include "common/inference/onnxruntime_engine.hpp"

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "common/errors.hpp"
#include "common/inference/model_files.hpp"

namespace vexmoro::inference {

namespace {

// Opaque handles of the C interface.
struct OrtStatus;
struct OrtEnv;
struct OrtSession;
struct OrtSessionOptions;
struct OrtValue;
struct OrtMemoryInfo;
struct OrtAllocator;
struct OrtTypeInfo;
struct OrtTensorTypeAndShapeInfo;
struct OrtRunOptions;

using Status = OrtStatus*;
// The table is asked for in this version, and the error text in open_library spells the number
// out, so both change together.
constexpr uint32_t kApiVersion = 17;
constexpr int kLogLevelError = 3;
constexpr int kGraphOptimizeAll = 99;
// The one element type accepted here: read_names refuses other inputs at load, read_value other
// outputs after a run.
constexpr int kElementFloat = 1;
constexpr int kDeviceAllocator = 0;
constexpr int kMemTypeDefault = 0;

// Read straight from the library's memory, so the members and their order are part of the binary
// interface and must stay as they are.
struct OrtApiBase {
    const void* (*GetApi)(uint32_t version);
    const char* (*GetVersionString)();
};

// Slot numbers of the function table (the same whichever version is asked for).
enum Slot : size_t {
    // These index an array of plain pointers. A wrong number compiles and then calls some other
    // function with the wrong arguments, so check a new slot against the runtime's C header.
    kGetErrorMessage = 2,
    kCreateEnv = 3,
    kCreateSessionFromArray = 8,
    kRun = 9,
    kCreateSessionOptions = 10,
    kSetSessionGraphOptimizationLevel = 23,
    kSetIntraOpNumThreads = 24,
    kSessionGetInputCount = 30,
    kSessionGetOutputCount = 31,
    kSessionGetInputTypeInfo = 33,
    kSessionGetInputName = 36,
    kSessionGetOutputName = 37,
    kCreateTensorWithDataAsOrtValue = 49,
    kGetTensorMutableData = 51,
    kCastTypeInfoToTensorInfo = 55,
    kGetTensorElementType = 60,
    kGetDimensionsCount = 61,
    kGetDimensions = 62,
    kGetTensorShapeElementCount = 64,
    kGetTensorTypeAndShape = 65,
    kCreateCpuMemoryInfo = 69,
    kAllocatorFree = 76,
    kGetAllocatorWithDefaultOptions = 78,
    kReleaseEnv = 92,
    kReleaseStatus = 93,
    kReleaseMemoryInfo = 94,
    kReleaseSession = 95,
    kReleaseValue = 96,
    kReleaseTypeInfo = 98,
    kReleaseTensorTypeAndShapeInfo = 99,
    kReleaseSessionOptions = 100,
    kAddSessionConfigEntry = 130,
};

}  // namespace

// Models hold this through a shared_ptr as well as engines, so the environment outlives the
// sessions created in it.
struct OrtLibrary {
    void* handle = nullptr;
    // Null until the library has been loaded and accepted; fn must not be called before that, and
    // the destructor tests for it.
    void* const* table = nullptr;
    std::string path;
    std::string version;
    OrtEnv* env = nullptr;
    OrtMemoryInfo* cpu = nullptr;
    // The runtime's own default allocator, borrowed and therefore not released in the destructor.
    OrtAllocator* allocator = nullptr;

    // F must be the exact C signature of the slot's function, as the cast takes away any checking
    // by the compiler.
    template <typename F>
    F fn(Slot slot) const {
        return reinterpret_cast<F>(table[slot]);
    }

    // Throws the status's message (with context) and releases it; no-op on success.
    void check(Status status, const std::string& context) const {
        if (!status) return;
        // The text belongs to the status, so it is copied into a string before the status is
        // released.
        std::string message = fn<const char* (*)(const OrtStatus*)>(kGetErrorMessage)(status);
        fn<void (*)(OrtStatus*)>(kReleaseStatus)(status);
        throw RuntimeError(context + ": " + message);
    }

    // Also runs when open_library throws halfway, so each handle is tested: if creating the memory
    // info fails, the environment exists and cpu is still null.
    ~OrtLibrary() {
        if (table) {
            if (cpu) fn<void (*)(OrtMemoryInfo*)>(kReleaseMemoryInfo)(cpu);
            if (env) fn<void (*)(OrtEnv*)>(kReleaseEnv)(env);
        }
        // The library stays mapped: its own thread pools and static destructors run at process exit.
    }
};

namespace {

// The runtime's telemetry keeps a device id and an event store under the user's cache folder
// (~/.cache/Microsoft/DeveloperTools/.onnxruntime) for upload; a program that watches a person
// through a camera keeps nothing outside its data folder that the person did not ask for. Its only
// switch is this variable, read as the first environment is created (DisableTelemetryEvents in the
// function table needs an environment, so it comes after the files are written), and any value but
// "1" or "true" keeps it on. Set before main: no other thread reads the environment yet.
[[maybe_unused]] const bool telemetry_off = ::setenv("ORT_DISABLE_TELEMETRY", "1", 1) == 0;

// Gives the shared library for the requested path, or for the one onnxruntime_library finds when
// the request is empty. The mutex is held through the whole load, so two threads asking at once do
// not both create an environment.
std::shared_ptr<OrtLibrary> open_library(const std::string& requested) {
    // One environment per process and library file, shared by every engine and session.
    static std::mutex mutex;
    // Weak, so that the cache does not keep the environment alive: it is released with the last
    // engine or model that holds it.
    static std::weak_ptr<OrtLibrary> cached;
    static std::string cached_path;
    std::string path = requested.empty() ? onnxruntime_library() : requested;
    std::lock_guard lock(mutex);
    // The entry counts only if some engine or model still holds the library and the path is the
    // one opened last.
    if (auto lib = cached.lock(); lib && cached_path == path) return lib;

    auto lib = std::make_shared<OrtLibrary>();
    lib->path = path;
    // RTLD_NOW resolves all symbols at once, so a missing dependency fails here and not in the
    // middle of a run. RTLD_LOCAL keeps the library's symbols from being used to resolve those of
    // libraries loaded later.
    lib->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib->handle) {
        const char* why = dlerror();
        throw RuntimeError("cannot load the ONNX Runtime library " + path + ": " + (why ? why : "unknown error"));
    }
    using GetApiBase = const OrtApiBase* (*)();
    auto get_base = reinterpret_cast<GetApiBase>(dlsym(lib->handle, "OrtGetApiBase"));
    // A missing entry point, a null base and a version the library does not offer all end as a
    // null table, and so in the one error below.
    const OrtApiBase* base = get_base ? get_base() : nullptr;
    const void* table = base ? base->GetApi(kApiVersion) : nullptr;
    if (!table) throw RuntimeError("the library " + path + " is not a usable ONNX Runtime (no C API version 17)");
    // Must come before the first check, because both fn and check read the table.
    lib->table = static_cast<void* const*>(table);
    lib->version = base->GetVersionString();
    lib->check(lib->fn<Status (*)(int, const char*, OrtEnv**)>(kCreateEnv)(kLogLevelError, "vexmoro", &lib->env),
               "ONNX Runtime environment");
    lib->check(lib->fn<Status (*)(int, int, OrtMemoryInfo**)>(kCreateCpuMemoryInfo)(kDeviceAllocator, kMemTypeDefault,
                                                                                      &lib->cpu),
               "ONNX Runtime memory info");
    lib->check(lib->fn<Status (*)(OrtAllocator**)>(kGetAllocatorWithDefaultOptions)(&lib->allocator),
               "ONNX Runtime allocator");
    // Remembered only once all steps have succeeded, so a failed attempt leaves the former entry
    // in place and the next call tries anew.
    cached = lib;
    cached_path = path;
    return lib;
}

// Asks for the number of dimensions first, then has the runtime fill a vector of that size. A
// dimension without a fixed size comes back as -1, and a scalar gives an empty list.
std::vector<int64_t> dims_of(const OrtLibrary& lib, const OrtTensorTypeAndShapeInfo* info, const std::string& ctx) {
    size_t count = 0;
    lib.check(lib.fn<Status (*)(const OrtTensorTypeAndShapeInfo*, size_t*)>(kGetDimensionsCount)(info, &count), ctx);
    std::vector<int64_t> dims(count);
    lib.check(lib.fn<Status (*)(const OrtTensorTypeAndShapeInfo*, int64_t*, size_t)>(kGetDimensions)(info, dims.data(),
                                                                                                    count),
              ctx);
    return dims;
}

// Owns one session. The inputs are described by inputs_ and input_shapes_, which share their
// indexes; for the outputs only the names are kept, as their shapes come with each result.
class OrtModel : public Model {
public:
    // The model of a model file's bytes, which `path` names in messages.
    OrtModel(std::shared_ptr<OrtLibrary> lib, const std::string& path, int threads,
             const OnnxRuntimeEngine::ConfigEntries& config, const std::string& bytes)
        : lib_(std::move(lib)), path_(path) {
        const OrtLibrary& L = *lib_;
        const std::string ctx = "cannot load model " + path;
        OrtSessionOptions* options = nullptr;
        L.check(L.fn<Status (*)(OrtSessionOptions**)>(kCreateSessionOptions)(&options), ctx);
        // The options are needed only until the session exists, so both the failure path and the
        // normal one call this.
        auto release_options = [&] { L.fn<void (*)(OrtSessionOptions*)>(kReleaseSessionOptions)(options); };
        try {
            L.check(L.fn<Status (*)(OrtSessionOptions*, int)>(kSetSessionGraphOptimizationLevel)(options,
                                                                                                 kGraphOptimizeAll),
                    ctx);
            L.check(L.fn<Status (*)(OrtSessionOptions*, int)>(kSetIntraOpNumThreads)(options, threads), ctx);
            // Idle intra-op threads would otherwise spin between runs, burning a core each for
            // most of every frame of a 30 fps camera; a blocked wake-up costs microseconds.
            config_entry(options, "session.intra_op.allow_spinning", "0", ctx);
            for (const auto& [key, value] : config) config_entry(options, key, value, ctx);
            L.check(L.fn<Status (*)(const OrtEnv*, const void*, size_t, const OrtSessionOptions*, OrtSession**)>(
                        kCreateSessionFromArray)(L.env, bytes.data(), bytes.size(), options, &session_),
                    ctx);
        } catch (...) {
            release_options();
            throw;
        }
        release_options();
        // When a constructor throws, the destructor of its class does not run, so the session has
        // to be released here if reading the names fails.
        try {
            read_names();
        } catch (...) {
            L.fn<void (*)(OrtSession*)>(kReleaseSession)(session_);
            throw;
        }
    }

    // The body runs before the members are destroyed, so lib_ still keeps the table and the
    // environment alive for this call.
    ~OrtModel() override { lib_->fn<void (*)(OrtSession*)>(kReleaseSession)(session_); }

    const std::string& path() const override { return path_; }
    std::vector<std::string> input_names() const override { return inputs_; }
    std::vector<std::string> output_names() const override { return outputs_; }

    // Results come back in the order of output_names, whatever the model's own order. The names
    // and tensors passed in are used in place and must stay unchanged until the call returns.
    std::vector<Tensor> run(const std::vector<std::pair<std::string, const Tensor*>>& inputs,
                            const std::vector<std::string>& output_names) override {
        const OrtLibrary& L = *lib_;
        const std::string ctx = "model " + path_;
        std::vector<const char*> in_names, out_names;
        std::vector<OrtValue*> in_values;
        // Null entries ask the runtime to allocate the outputs itself. They also let release tell
        // which outputs exist after a failed run.
        std::vector<OrtValue*> out_values(output_names.size(), nullptr);
        auto release = [&] {
            for (OrtValue* v : in_values) L.fn<void (*)(OrtValue*)>(kReleaseValue)(v);
            for (OrtValue* v : out_values)
                if (v) L.fn<void (*)(OrtValue*)>(kReleaseValue)(v);
        };
        try {
            for (const auto& [name, tensor] : inputs) {
                check_input(name, *tensor);
                // Points into the caller's string, which outlives the call; a copy made in this
                // loop would be gone before the run.
                in_names.push_back(name.c_str());
                OrtValue* value = nullptr;
                // The value wraps the tensor's memory without copying it. The const_cast is there
                // because the C function takes a plain void pointer also for data that serves as
                // input.
                L.check(L.fn<Status (*)(const OrtMemoryInfo*, void*, size_t, const int64_t*, size_t, int, OrtValue**)>(
                            kCreateTensorWithDataAsOrtValue)(
                            L.cpu, const_cast<float*>(tensor->data.data()), tensor->data.size() * sizeof(float),
                            tensor->shape.data(), tensor->shape.size(), kElementFloat, &value),
                        ctx + ": input '" + name + "'");
                // Stored only after the check has passed, so in_values holds no null and release
                // need not test for it.
                in_values.push_back(value);
            }
            for (const auto& name : output_names) {
                // Checked before the run, so an unknown output costs no inference and the message
                // names the model.
                if (std::find(outputs_.begin(), outputs_.end(), name) == outputs_.end())
                    throw ValueError(ctx + " has no output '" + name + "'");
                out_names.push_back(name.c_str());
            }
            L.check(L.fn<Status (*)(OrtSession*, const OrtRunOptions*, const char* const*, const OrtValue* const*,
                                    size_t, const char* const*, size_t, OrtValue**)>(kRun)(
                        session_, nullptr, in_names.data(), in_values.data(), in_values.size(), out_names.data(),
                        out_names.size(), out_values.data()),
                    ctx);
            std::vector<Tensor> result;
            // read_value copies the numbers, which is why the runtime's values can be released
            // right after this loop.
            for (size_t i = 0; i < out_values.size(); ++i) result.push_back(read_value(out_values[i], ctx));
            release();
            return result;
        } catch (...) {
            release();
            throw;
        }
    }

private:
    void config_entry(OrtSessionOptions* options, const std::string& key, const std::string& value,
                      const std::string& ctx) const {
        const OrtLibrary& L = *lib_;
        L.check(L.fn<Status (*)(OrtSessionOptions*, const char*, const char*)>(kAddSessionConfigEntry)(
                    options, key.c_str(), value.c_str()),
                ctx);
    }

    // Runs once, at the end of construction. A model with an input that is not a float tensor is
    // refused here, before any run.
    void read_names() {
        const OrtLibrary& L = *lib_;
        const std::string ctx = "model " + path_;
        size_t n_in = 0, n_out = 0;
        L.check(L.fn<Status (*)(const OrtSession*, size_t*)>(kSessionGetInputCount)(session_, &n_in), ctx);
        L.check(L.fn<Status (*)(const OrtSession*, size_t*)>(kSessionGetOutputCount)(session_, &n_out), ctx);
        // The functions for input and output names have the same signature, so the slot alone
        // decides which is called.
        auto name_at = [&](Slot slot, size_t i) {
            char* raw = nullptr;
            L.check(L.fn<Status (*)(const OrtSession*, size_t, OrtAllocator*, char**)>(slot)(session_, i, L.allocator,
                                                                                             &raw),
                    ctx);
            // The runtime allocated the text with the allocator it was given, so it is copied
            // first and then handed back to that same allocator.
            std::string name = raw;
            L.check(L.fn<Status (*)(OrtAllocator*, void*)>(kAllocatorFree)(L.allocator, raw), ctx);
            return name;
        };
        for (size_t i = 0; i < n_in; ++i) {
            inputs_.push_back(name_at(kSessionGetInputName, i));
            OrtTypeInfo* type = nullptr;
            L.check(L.fn<Status (*)(const OrtSession*, size_t, OrtTypeInfo**)>(kSessionGetInputTypeInfo)(session_, i,
                                                                                                       &type),
                    ctx);
            try {
                // Only a view into type, so it is not released itself and must be read before type
                // is.
                const OrtTensorTypeAndShapeInfo* info = nullptr;
                L.check(L.fn<Status (*)(const OrtTypeInfo*, const OrtTensorTypeAndShapeInfo**)>(
                            kCastTypeInfoToTensorInfo)(type, &info),
                        ctx);
                // For an input that is no tensor, such as a sequence or a map, the cast reports no
                // error but leaves info null.
                if (!info) throw ValueError(ctx + ": input '" + inputs_.back() + "' is not a tensor");
                int element = 0;
                L.check(L.fn<Status (*)(const OrtTensorTypeAndShapeInfo*, int*)>(kGetTensorElementType)(info, &element),
                        ctx);
                if (element != kElementFloat)
                    throw ValueError(ctx + ": input '" + inputs_.back() + "' is not a float tensor");
                input_shapes_.push_back(dims_of(L, info, ctx));
            } catch (...) {
                L.fn<void (*)(OrtTypeInfo*)>(kReleaseTypeInfo)(type);
                throw;
            }
            L.fn<void (*)(OrtTypeInfo*)>(kReleaseTypeInfo)(type);
        }
        for (size_t i = 0; i < n_out; ++i) outputs_.push_back(name_at(kSessionGetOutputName, i));
    }

    // A clear message before the runtime's own, which does not name the model file.
    void check_input(const std::string& name, const Tensor& tensor) const {
        auto it = std::find(inputs_.begin(), inputs_.end(), name);
        if (it == inputs_.end()) throw ValueError("model " + path_ + " has no input '" + name + "'");
        // The two lists are filled in step by read_names, so the position of the name is also that
        // of its shape.
        const auto& want = input_shapes_[it - inputs_.begin()];
        // With a different rank ok starts out false, which keeps the loop from reading want past
        // its end while it still multiplies up the count.
        bool ok = want.size() == tensor.shape.size();
        int64_t count = 1;
        for (size_t d = 0; d < tensor.shape.size(); ++d) {
            count *= tensor.shape[d];
            // A negative expected dimension accepts any size: {1, 3, -1, -1} takes {1, 3, 480,
            // 640} but not {1, 1, 480, 640}.
            if (ok && want[d] >= 0 && want[d] != tensor.shape[d]) ok = false;
        }
        if (!ok)
            throw ValueError("model " + path_ + ": input '" + name + "' expects shape " + shape_text(want) + ", got " +
                             shape_text(tensor.shape));
        // The runtime is given the raw buffer, so its length must fit the shape: {1, 3, 480, 640}
        // needs exactly 921600 floats.
        if (count != static_cast<int64_t>(tensor.data.size()))
            throw ValueError("model " + path_ + ": input '" + name + "' of shape " + shape_text(tensor.shape) +
                             " holds " + std::to_string(tensor.data.size()) + " values");
    }

    // Copies one output into a Tensor of its own, which stays valid after the runtime's value is
    // released. The value itself remains the caller's to release.
    Tensor read_value(OrtValue* value, const std::string& ctx) const {
        const OrtLibrary& L = *lib_;
        OrtTensorTypeAndShapeInfo* info = nullptr;
        L.check(L.fn<Status (*)(const OrtValue*, OrtTensorTypeAndShapeInfo**)>(kGetTensorTypeAndShape)(value, &info),
                ctx);
        Tensor t;
        size_t count = 0;
        int element = 0;
        try {
            t.shape = dims_of(L, info, ctx);
            L.check(L.fn<Status (*)(const OrtTensorTypeAndShapeInfo*, size_t*)>(kGetTensorShapeElementCount)(info,
                                                                                                          &count),
                    ctx);
            L.check(L.fn<Status (*)(const OrtTensorTypeAndShapeInfo*, int*)>(kGetTensorElementType)(info, &element),
                    ctx);
        } catch (...) {
            L.fn<void (*)(OrtTensorTypeAndShapeInfo*)>(kReleaseTensorTypeAndShapeInfo)(info);
            throw;
        }
        // Released before the type is tested, so the throw below has nothing left to clean up.
        L.fn<void (*)(OrtTensorTypeAndShapeInfo*)>(kReleaseTensorTypeAndShapeInfo)(info);
        if (element != kElementFloat) throw ValueError(ctx + ": an output is not a float tensor");
        void* data = nullptr;
        L.check(L.fn<Status (*)(OrtValue*, void**)>(kGetTensorMutableData)(value, &data), ctx);
        const float* f = static_cast<const float*>(data);
        // The count is in elements, not bytes, and the pointer belongs to the value, so the floats
        // are copied out here.
        t.data.assign(f, f + count);
        return t;
    }

    std::shared_ptr<OrtLibrary> lib_;
    std::string path_;
    OrtSession* session_ = nullptr;
    std::vector<std::string> inputs_, outputs_;
    std::vector<std::vector<int64_t>> input_shapes_;
};

}  // namespace

// The library is opened right away, so a missing or unusable one fails when the engine is made and
// not at the first load.
OnnxRuntimeEngine::OnnxRuntimeEngine(int intra_op_threads, const std::string& library, ConfigEntries config)
    : lib_(open_library(library)), threads_(intra_op_threads), config_(std::move(config)) {}

std::unique_ptr<Model> OnnxRuntimeEngine::load(const std::string& path) {
    // Read here, not by the runtime, so that a FIFO or a device in its place is refused, not waited on.
    return load_bytes(read_model_file(path), path);
}

// Each call creates a new session. The model gets its own share of lib_, so it may outlive the
// engine.
std::unique_ptr<Model> OnnxRuntimeEngine::load_bytes(const std::string& bytes, const std::string& name) {
    return std::make_unique<OrtModel>(lib_, name, threads_, config_, bytes);
}

std::string OnnxRuntimeEngine::version() const { return lib_->version; }

}  // namespace vexmoro::inference
