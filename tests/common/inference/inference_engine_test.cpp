// The inference seam on the converted hand landmark model: both engines, their errors, and every
// ONNX Runtime entry the engine calls (loading, names, input shape, running, reading outputs, releasing).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <malloc.h>
#include <sys/resource.h>

#include "common/errors.hpp"
#include "common/inference/model_files.hpp"
#include "common/inference/onnx_file.hpp"
#include "common/inference/onnxruntime_engine.hpp"
#include "common/inference/opencv_dnn_engine.hpp"
#include "support/error_message.hpp"

using namespace vexmoro;
using namespace vexmoro::inference;
using vexmoro::testing::message_of;
namespace fs = std::filesystem;

namespace {

Tensor random_input(std::vector<int64_t> shape, unsigned seed) {
    Tensor t{shape, {}};
    size_t n = 1;
    for (auto d : shape) n *= d;
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(0, 1);
    t.data.resize(n);
    for (auto& v : t.data) v = dist(gen);
    return t;
}

std::string temp_file(const std::string& name, const std::string& content) {
    fs::path p = fs::temp_directory_path() / ("vexmoro_" + std::to_string(::getpid()) + "_" + name);
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
}

const std::vector<std::string> kHandOutputs = {"Identity", "Identity_1", "Identity_2", "Identity_3"};

}  // namespace

TEST(OnnxRuntimeEngine, ReportsModelInterfaceAndRuns) {
    OnnxRuntimeEngine engine(4);
    EXPECT_EQ(engine.version(), "1.31.1");
    auto model = engine.load(model_file("hand/hand_landmark_full.onnx"));
    EXPECT_EQ(model->input_names(), std::vector<std::string>{"input_1"});
    EXPECT_EQ(model->output_names(), kHandOutputs);

    Tensor input = random_input({1, 3, 224, 224}, 1);
    auto out = model->run({{"input_1", &input}}, {"Identity_3", "Identity"});  // any order, any subset
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].shape, (std::vector<int64_t>{1, 63}));
    EXPECT_EQ(out[1].shape, (std::vector<int64_t>{1, 63}));
    EXPECT_EQ(out[1].data.size(), 63u);
    // Landmarks are crop pixels; a noise image still gives finite values somewhere near the crop.
    for (float v : out[1].data) EXPECT_TRUE(std::isfinite(v) && std::abs(v) < 1000) << v;
    auto again = model->run({{"input_1", &input}}, {"Identity"});
    EXPECT_EQ(again[0].data, out[1].data);
}

// One and four intra-op threads give the same numbers; OpenCV dnn on its variant of the file agrees.
TEST(InferenceEngines, AgreeOnTheSameModel) {
    OnnxRuntimeEngine one(1), four(4);
    OpenCvDnnEngine cv(4);
    struct Case {
        const char* stem;
        std::vector<int64_t> shape;
        std::vector<std::string> outputs;
    } cases[] = {
        {"hand/hand_landmark_full", {1, 3, 224, 224}, kHandOutputs},
        {"hand/palm_detection_full", {1, 3, 192, 192}, {"Identity", "Identity_1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        Tensor input = random_input(c.shape, 2);
        auto a = one.load(model_file(std::string(c.stem) + ".onnx"))->run({{"input_1", &input}}, c.outputs);
        auto b = four.load(model_file(std::string(c.stem) + ".onnx"))->run({{"input_1", &input}}, c.outputs);
        auto m = cv.load(model_file(std::string(c.stem) + ".opencv.onnx"));
        auto d = m->run({{"input_1", &input}}, c.outputs);
        ASSERT_EQ(a.size(), c.outputs.size());
        ASSERT_EQ(d.size(), c.outputs.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].data, b[i].data);
            EXPECT_EQ(a[i].shape, d[i].shape);
            ASSERT_EQ(a[i].data.size(), d[i].data.size());
            for (size_t k = 0; k < a[i].data.size(); ++k)
                ASSERT_NEAR(a[i].data[k], d[i].data[k], 5e-4 * (1 + std::abs(a[i].data[k])));
        }
    }
}

TEST(InferenceEngines, BadModelFilesAndInputsGiveClearErrors) {
    const std::string garbage = temp_file("corrupt.onnx", "definitely not a protobuf \xff\xff\xff\xff");
    const std::string missing = (fs::temp_directory_path() / "vexmoro_no_such_model.onnx").string();
    OnnxRuntimeEngine ort(1);
    OpenCvDnnEngine cv(1);
    for (Engine* engine : std::vector<Engine*>{&ort, &cv}) {
        SCOPED_TRACE(engine->name());
        std::string m = message_of<FileNotFoundError>([&] { engine->load(missing); });
        EXPECT_NE(m.find("model file not found: " + missing), std::string::npos) << m;
        m = message_of<RuntimeError>([&] { engine->load(garbage); });
        EXPECT_NE(m.find("cannot load model " + garbage), std::string::npos) << m;

        const std::string path = model_file("hand/hand_landmark_full" + engine->file_suffix());
        auto model = engine->load(path);
        Tensor wrong = random_input({1, 3, 100, 100}, 3);
        m = message_of<ValueError>([&] { model->run({{"input_1", &wrong}}, {"Identity"}); });
        EXPECT_EQ(m, "model " + path + ": input 'input_1' expects shape [1,3,224,224], got [1,3,100,100]");
        Tensor short_data{{1, 3, 224, 224}, std::vector<float>(10)};
        m = message_of<ValueError>([&] { model->run({{"input_1", &short_data}}, {"Identity"}); });
        EXPECT_NE(m.find("holds 10 values"), std::string::npos) << m;
        Tensor right = random_input({1, 3, 224, 224}, 3);
        m = message_of<ValueError>([&] { model->run({{"image", &right}}, {"Identity"}); });
        EXPECT_EQ(m, "model " + path + " has no input 'image'");
        m = message_of<ValueError>([&] { model->run({{"input_1", &right}}, {"Identity_9"}); });
        EXPECT_EQ(m, "model " + path + " has no output 'Identity_9'");
        EXPECT_EQ(model->run({{"input_1", &right}}, {"Identity_1"})[0].data.size(), 1u);  // still usable
    }
    fs::remove(garbage);
}

// A model built in memory loads like a file; a bad one is reported under the name it was given.
TEST(InferenceEngines, LoadModelsFromMemory) {
    std::ifstream in(model_file("hand/palm_detection_full.onnx"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    OnnxRuntimeEngine ort(1);
    OpenCvDnnEngine cv(1);
    Tensor input = random_input({1, 3, 192, 192}, 6);
    const auto from_file = ort.load(model_file("hand/palm_detection_full.onnx"))->run({{"input_1", &input}}, {"Identity_1"});
    for (Engine* engine : std::vector<Engine*>{&ort, &cv}) {
        SCOPED_TRACE(engine->name());
        auto model = engine->load_bytes(bytes, "palm in memory");
        EXPECT_EQ(model->path(), "palm in memory");
        EXPECT_EQ(model->input_names(), std::vector<std::string>{"input_1"});
        const auto out = model->run({{"input_1", &input}}, {"Identity_1"});
        ASSERT_EQ(out[0].data.size(), from_file[0].data.size());
        for (size_t k = 0; k < out[0].data.size(); ++k) ASSERT_NEAR(out[0].data[k], from_file[0].data[k], 1e-3);
        const std::string m = message_of<RuntimeError>([&] { engine->load_bytes("no model here", "a name"); });
        EXPECT_EQ(m.rfind("cannot load model a name", 0), 0u) << m;
    }
}

// A status from the runtime itself (not our own checks) comes back as an error with its message.
TEST(OnnxRuntimeEngine, RuntimeFailuresCarryTheRuntimesMessage) {
    OnnxRuntimeEngine engine(1);
    // A valid protobuf that is no valid model: the session cannot be created.
    const std::string empty_model = temp_file("empty.onnx", std::string("\x08\x07", 2));  // ir_version 7 only
    std::string m = message_of<RuntimeError>([&] { engine.load(empty_model); });
    EXPECT_EQ(m.rfind("cannot load model " + empty_model + ": ", 0), 0u) << m;
    EXPECT_GT(m.size(), ("cannot load model " + empty_model + ": ").size() + 5) << m;
    fs::remove(empty_model);
}

TEST(OnnxRuntimeEngine, LibraryErrorsNameTheLibrary) {
    const std::string not_a_library = temp_file("libfake.so.1", "not an ELF file");
    std::string m = message_of<RuntimeError>([&] { OnnxRuntimeEngine(1, not_a_library); });
    EXPECT_EQ(m.rfind("cannot load the ONNX Runtime library " + not_a_library, 0), 0u) << m;
    m = message_of<RuntimeError>([&] { OnnxRuntimeEngine(1, "/lib/x86_64-linux-gnu/libm.so.6"); });
    EXPECT_NE(m.find("is not a usable ONNX Runtime"), std::string::npos) << m;
    fs::remove(not_a_library);
}

// Sessions, values and the environment are released: many loads and runs, then a fresh environment
// after every engine is gone, and memory stays flat.
TEST(OnnxRuntimeEngine, ReleasesWhatItCreates) {
    auto rss_kb = [] {
        ::malloc_trim(0);  // freed memory the allocator still holds is not a leak
        std::ifstream in("/proc/self/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
        return 0L;
    };
    const std::string palm = model_file("hand/palm_detection_full.onnx");
    Tensor input = random_input({1, 3, 192, 192}, 4);
    Tensor body = random_input({1, 3, 256, 256}, 5);
    long before = 0;
    for (int round = 0; round < 12; ++round) {
        OnnxRuntimeEngine engine(4);  // the last engine of a round takes the environment with it
        engine.load(palm)->run({{"input_1", &input}}, {"Identity", "Identity_1"});
        if (round == 1 || round == 2) {  // the first round warms the allocator up
            // Outputs of several MB per run: values left unreleased add up to about 60 MB.
            auto pose = engine.load(model_file("body/pose_landmark_full.onnx"));
            for (int i = 0; i < 15; ++i) pose->run({{"input_1", &body}}, pose->output_names());
        }
        if (round == 1) before = rss_kb();
    }
    // Sessions left unreleased grow it by about 140 MB, values by about 60 MB; once the allocator has
    // given back what it holds free, the rest stays well under 1 MB.
    EXPECT_LT(rss_kb() - before, 10 * 1024);
}

// The runtime's telemetry would keep a device id and an event store in the user's cache folder: a
// session loaded and run leaves the home and cache folders empty. In a process of its own, since
// the runtime sets its telemetry up once, with the first environment.
TEST(OnnxRuntimeEngine, KeepsNothingInTheUsersHome) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test's child runs this test again from its start: it must look at the parent's
    // folder, which it finds named in its inherited environment.
    const char* parents = std::getenv("VEXMORO_TEST_ORT_HOME");
    const fs::path home = parents ? fs::path(parents)
                                  : fs::temp_directory_path() / ("vexmoro_home_" + std::to_string(::getpid()));
    ::setenv("VEXMORO_TEST_ORT_HOME", home.c_str(), 1);
    fs::create_directories(home);
    const std::string model = model_file("hand/hand_landmark_full.onnx");
    EXPECT_EXIT(
        {
            ::setenv("HOME", home.c_str(), 1);
            ::unsetenv("XDG_CACHE_HOME");
            OnnxRuntimeEngine engine(1);
            Tensor input = random_input({1, 3, 224, 224}, 7);
            engine.load(model)->run({{"input_1", &input}}, {"Identity"});
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(home)) written.push_back(entry.path().string());
    EXPECT_TRUE(written.empty()) << ::testing::PrintToString(written);
    fs::remove_all(home);
    ::unsetenv("VEXMORO_TEST_ORT_HOME");
}

// Session configuration entries reach the session: an entry that admits only the runtime's own
// format makes loading an ONNX file fail. The engine's own entry keeps idle intra-op threads from
// spinning between runs, which shows as CPU time while the process waits: spinning threads burn it.
TEST(OnnxRuntimeEngine, SessionConfigEntriesReachTheSession) {
    const std::string path = model_file("hand/hand_landmark_full.onnx");
    OnnxRuntimeEngine ort_format_only(1, "", {{"session.load_model_format", "ORT"}});
    std::string m = message_of<RuntimeError>([&] { ort_format_only.load(path); });
    EXPECT_EQ(m.rfind("cannot load model " + path + ": ", 0), 0u) << m;

    auto cpu_ms = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    };
    auto idle_cpu_ms = [&](OnnxRuntimeEngine& engine) {
        auto model = engine.load(path);
        Tensor input = random_input({1, 3, 224, 224}, 6);
        double idle = 0;
        for (int i = 0; i < 3; ++i) {
            model->run({{"input_1", &input}}, {"Identity"});
            const double before = cpu_ms();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            idle += cpu_ms() - before;
        }
        return idle;
    };
    OnnxRuntimeEngine blocking(4), spinning(4, "", {{"session.intra_op.allow_spinning", "1"}});
    const double spun = idle_cpu_ms(spinning), blocked = idle_cpu_ms(blocking);
    // Spinning threads get less of a busy machine (the suite runs in parallel), so only the gap counts.
    EXPECT_GT(spun, blocked + 60) << "the measurement cannot tell spinning threads apart";
    EXPECT_LT(blocked, 50);
    // Threads that spin during a run and are stopped when it ends idle like blocking ones.
    OnnxRuntimeEngine spinning_in_runs(4, "", {{"session.intra_op.allow_spinning", "1"}, {"session.force_spinning_stop", "1"}});
    const double stopped = idle_cpu_ms(spinning_in_runs);
    EXPECT_LT(stopped, 50);
    EXPECT_GT(spun, stopped + 60);
}

TEST(OnnxFile, ReadsGraphInputs) {
    auto inputs = read_onnx_inputs(model_file("body/pose_landmark_full.onnx"));
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].name, "input_1");
    EXPECT_EQ(inputs[0].shape, (std::vector<int64_t>{1, 3, 256, 256}));
}
