// The IR importer on one tiny network per layer type written by tiny_ir.py: each runs through the
// importer and must give the values numpy computed there, and the same network written as ONNX must
// agree on ONNX Runtime. Then the files' faults, and the runtime calls (requests, reshape).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "common/errors.hpp"
#include "common/inference/onnxruntime_engine.hpp"
#include "common/inference/openvino_runtime.hpp"
#include "support/error_message.hpp"
#include "support/scripted_network.hpp"

using namespace vexmoro;
using namespace vexmoro::inference;
using vexmoro::testing::message_of;
namespace fs = std::filesystem;

namespace {

// The source directory comes from a macro set by the build, so the generator script is found
// whatever directory the test is started in.
const std::string kSource = VEXMORO_SOURCE_DIR;

// Reads raw 32-bit floats in the machine's byte order, with the count taken from the file size. A
// missing file makes file_size throw, so it is not mistaken for an empty tensor.
std::vector<float> read_floats(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<float> v(fs::file_size(path) / sizeof(float));
    in.read(reinterpret_cast<char*>(v.data()), std::streamsize(v.size() * sizeof(float)));
    return v;
}

// Binary mode keeps each byte as it is, which lets the same function read weights as well as XML.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces an existing file. The temporary stream closes at the end of the statement, so the file
// can be read back at once.
void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct Named {
    std::string name;
    Tensor tensor;
};

// One generated network with its inputs and the outputs expected for them. The tensors keep the
// order of the manifest, and has_onnx says whether an ONNX twin lies beside the description.
struct Case {
    std::string name;
    int version = 10;
    bool has_onnx = false;
    std::vector<Named> inputs, outputs;
};

// The tolerance is absolute near zero and relative for large values: with 1e-4, a wanted 0 allows
// 0.0001 and a wanted 99 allows 0.01. A failed assertion leaves this function but not the calling
// test.
void expect_close(const Tensor& got, const Tensor& want, double tolerance, const std::string& what) {
    ASSERT_EQ(got.shape, want.shape) << what;
    // Checked apart from the shape, because a tensor can hold a different number of values than
    // its shape states, and the loop indexes both by the same position.
    ASSERT_EQ(got.data.size(), want.data.size()) << what;
    for (size_t i = 0; i < got.data.size(); ++i)
        ASSERT_NEAR(got.data[i], want.data[i], tolerance * (1 + std::abs(want.data[i]))) << what << " at " << i;
}

// The networks are generated once and shared by the tests of this suite. Tests therefore leave the
// generated files alone and write their changed copies under other names.
class IrLayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = fs::temp_directory_path() / ("vexmoro_tiny_ir_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // Error output is merged into standard output, so a Python traceback shows up in the test
        // log next to the failed assertion.
        const std::string command = "/usr/bin/python3 " + kSource + "/tests/support/tiny_ir.py " + dir_.string() + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    // Parses the manifest anew on each call. A line "case" opens a case with its name, version and
    // ONNX flag, and the tensor lines after it belong to that case. The first line must be a case,
    // since tensors are added to the last one in the list.
    static std::vector<Case> cases() {
        std::vector<Case> out;
        std::ifstream manifest(dir_ / "manifest.txt");
        for (std::string line; std::getline(manifest, line);) {
            std::istringstream s(line);
            std::string kind;
            s >> kind;
            // The ONNX flag is read as a bool, so the manifest has to write it as 0 or 1.
            if (kind == "case") {
                out.emplace_back();
                s >> out.back().name >> out.back().version >> out.back().has_onnx;
                continue;
            }
            Named n;
            std::string file;
            s >> n.name >> file;
            // The rest of the line is the shape: "1 2 3 4" gives four axes. The loop stops when no
            // number is left, so a line without any gives a shape without axes.
            for (int64_t d; s >> d;) n.tensor.shape.push_back(d);
            // The manifest names the value files relative to the generated directory. Any kind
            // other than "input" is filed as an output.
            n.tensor.data = read_floats(dir_ / file);
            (kind == "input" ? out.back().inputs : out.back().outputs).push_back(std::move(n));
        }
        return out;
    }

    static fs::path file(const Case& c, const std::string& ext) { return dir_ / (c.name + ext); }

    // Copies the tensors, so a test can change its map without touching the expected case.
    static InputMap input_map(const Case& c) {
        InputMap in;
        for (const auto& i : c.inputs) in[i.name] = i.tensor;
        return in;
    }

    // A case's files with one change to the description.
    static fs::path edited(const std::string& name, const std::string& from, const std::string& to) {
        // Starts from the generated description each time, so edits do not add up. A second edit
        // of the same case replaces the first edited file.
        std::string xml = read_text(dir_ / (name + ".xml"));
        const size_t at = xml.find(from);
        // A text that is not found fails the test, because the unchanged file would otherwise be
        // loaded as if it were faulty. The check cannot be an ASSERT, which may not return from a
        // function with a value, so the replacement is guarded separately.
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) xml.replace(at, from.size(), to);
        const fs::path path = dir_ / ("edited_" + name + ".xml");
        write_text(path, xml);
        return path;
    }

    static fs::path dir_;
};

fs::path IrLayerTest::dir_;

}  // namespace

TEST_F(IrLayerTest, EveryLayerTypeMatchesNumpyAndOnnx) {
    const auto all = cases();
    // Without a lower limit, an empty or cut-off manifest would leave the loop with nothing to do
    // and the test would pass.
    ASSERT_GE(all.size(), 17u);
    IECore core;
    OnnxRuntimeEngine ort(1);
    for (const auto& c : all) {
        SCOPED_TRACE(c.name);
        IENetwork net = core.read_network(file(c, ".xml").string(), file(c, ".bin").string());
        // Inputs and outputs are listed by name, whatever the file's order.
        auto by_name = [](std::vector<Named> v) {
            std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.name < b.name; });
            return v;
        };
        // Sorted copies are used for comparing the listings by position. The case itself keeps the
        // manifest's order, and the values further down are looked up by name.
        const auto inputs = by_name(c.inputs), outputs = by_name(c.outputs);
        // The counts must agree before the loop indexes both lists.
        ASSERT_EQ(net.input_info().size(), inputs.size());
        for (size_t i = 0; i < inputs.size(); ++i) {
            EXPECT_EQ(net.input_info()[i].name, inputs[i].name);
            EXPECT_EQ(net.input_info()[i].shape, inputs[i].tensor.shape);
        }
        ASSERT_EQ(net.outputs().size(), outputs.size());
        for (size_t i = 0; i < outputs.size(); ++i) {
            EXPECT_EQ(net.outputs()[i].name, outputs[i].name);
            EXPECT_EQ(net.outputs()[i].shape, outputs[i].tensor.shape);
        }
        auto exec = core.load_network(net, "CPU");
        const OutputMap got = exec->infer(input_map(c));
        // Together with the lookup by name below, the equal count rules out extra outputs as well
        // as missing ones.
        ASSERT_EQ(got.size(), c.outputs.size());
        for (const auto& want : c.outputs) {
            ASSERT_TRUE(got.count(want.name)) << want.name;
            expect_close(got.at(want.name), want.tensor, 1e-4, want.name + " against numpy");
        }
        // Cases without a twin have already been compared with numpy and end here.
        if (!c.has_onnx) continue;
        auto twin = ort.load(file(c, ".onnx").string());
        // The feed holds pointers into the case, which outlives the run, so no tensor is copied.
        std::vector<std::pair<std::string, const Tensor*>> feed;
        std::vector<std::string> names;
        for (const auto& i : c.inputs) feed.emplace_back(i.name, &i.tensor);
        for (const auto& o : c.outputs) names.push_back(o.name);
        // Results come back in the order of the requested names, which is why the loop pairs both
        // by index. The tolerance is 1e-5 here, ten times tighter than against numpy.
        const auto onnx = twin->run(feed, names);
        for (size_t k = 0; k < names.size(); ++k)
            expect_close(got.at(names[k]), onnx[k], 1e-5, names[k] + " against the ONNX twin");
    }
}

TEST_F(IrLayerTest, FaultyFilesGiveErrorsNamingFileAndCause) {
    IECore core;
    const std::string xml = (dir_ / "reshape.xml").string(), bin = (dir_ / "reshape.bin").string();
    const std::string missing = (dir_ / "absent.xml").string();
    // The same absent path is passed first as the description and then as the weights, so the
    // message has to tell which of the two is missing.
    EXPECT_EQ(message_of<FileNotFoundError>([&] { core.read_network(missing, bin); }),
              "network description not found: " + missing);
    EXPECT_EQ(message_of<FileNotFoundError>([&] { core.read_network(xml, missing); }),
              "network weights not found: " + missing);

    const fs::path short_bin = dir_ / "short.bin";
    // With 20 bytes left, the constant at bytes 0 to 16 still fits and 'const_4', at bytes 16 to
    // 40, does not. The message must name the second one.
    write_text(short_bin, read_text(bin).substr(0, 20));
    EXPECT_EQ(message_of<RuntimeError>([&] { core.read_network(xml, short_bin.string()); }),
              "cannot read network " + xml + ": layer 'const_4' (Const) needs bytes 16 to 40 of the weights, but " +
                  short_bin.string() + " holds 20 bytes");

    // Each entry replaces one piece of the valid reshape description. The last one states 12 bytes
    // for two i64 values, which need 2 * 8 = 16, so the size disagrees with the shape although the
    // bytes exist in the file.
    struct Bad {
        const char* from;
        const char* to;
        const char* cause;  // what the message must contain
    } bad[] = {
        {"</layers>", "</layerz>", "malformed XML ("},
        {"<net name=\"reshape\" version=\"10\">", "<net name=\"reshape\" version=\"7\">",
         "IR version '7' is not supported (versions 10 and 11 are)"},
        {"type=\"Reshape\"", "type=\"Frobnicate\"", "the layer type 'Frobnicate' is not supported"},
        {"from-layer=\"0\"", "from-layer=\"99\"", "names a layer that does not exist"},
        {"<edge from-layer=\"0\" from-port=\"0\" to-layer=\"2\" to-port=\"0\"/>", "", "has no edge into its port 0"},
        {"<data element_type=\"i64\" shape=\"2\" offset=\"0\" size=\"16\"/>",
         "<data element_type=\"i64\" shape=\"2\" offset=\"0\" size=\"12\"/>", "has 12 bytes for 2 elements of i64"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.from);
        const std::string path = edited("reshape", b.from, b.to).string();
        // Reads and loads in one go, because the table does not say which of the two steps finds a
        // fault.
        const std::string m = message_of<RuntimeError>([&] { core.load_network(core.read_network(path, bin), "CPU"); });
        // Searching backwards from position 0 tests for a prefix. Either step's prefix is
        // accepted, as long as it names the edited file.
        EXPECT_EQ(m.rfind("cannot read network " + path + ": ", 0) == 0 || m.rfind("network " + path + ": ", 0) == 0,
                  true)
            << m;
        EXPECT_NE(m.find(b.cause), std::string::npos) << m;
    }
}

TEST_F(IrLayerTest, LayersAreOrderedByEdgesAndCyclesAreRefused) {
    // Every case's file lists its layers shuffled (the first test runs them); a cycle has no order.
    const std::string cyclic =
        edited("relu_elu", "<edge from-layer=\"0\" from-port=\"0\" to-layer=\"1\" to-port=\"0\"/>",
               "<edge from-layer=\"1\" from-port=\"1\" to-layer=\"1\" to-port=\"0\"/>")
            .string();
    // The edited edge leads from port 1 of layer 1, its output, back to port 0, its input, so the
    // layer waits for itself. The network is not loaded: reading alone must find the cycle.
    const std::string m =
        message_of<RuntimeError>([&] { IECore().read_network(cyclic, (dir_ / "relu_elu.bin").string()); });
    EXPECT_NE(m.find("the edges form a cycle through layer 'relu'"), std::string::npos) << m;
}

TEST_F(IrLayerTest, WrongInputsAreRefusedAndBatchAxesOfOneAreAccepted) {
    IECore core;
    auto exec = core.load_network(
        core.read_network((dir_ / "relu_elu.xml").string(), (dir_ / "relu_elu.bin").string()), "CPU");
    const std::string path = (dir_ / "relu_elu.xml").string();
    // Two axes are swapped but the count is still 1 * 2 * 4 * 3 = 24, so a check of the number of
    // values alone would let this tensor through.
    Tensor wrong{{1, 2, 4, 3}, std::vector<float>(24, 1.0f)};
    EXPECT_EQ(message_of<ValueError>([&] { exec->infer({{"data", wrong}}); }),
              "network " + path + ": input 'data' expects shape [1,2,3,4], got [1,2,4,3]");
    EXPECT_EQ(message_of<ValueError>([&] { exec->infer({}); }), "network " + path + ": the input 'data' is missing");
    // Both faults are present, an unknown name and a wrong shape for 'data'. The message shows
    // that the names are checked before the shapes.
    EXPECT_EQ(message_of<ValueError>([&] { exec->infer({{"data", wrong}, {"image", wrong}}); }),
              "network " + path + " has no input 'image'");
    // The opposite fault: the shape is right, but 5 values are given where 24 are needed.
    Tensor short_data{{1, 2, 3, 4}, std::vector<float>(5, 1.0f)};
    EXPECT_NE(message_of<ValueError>([&] { exec->infer({{"data", short_data}}); }).find("holds 5 values"),
              std::string::npos);
    // Without its batch axis the same values are taken as the network's shape.
    Tensor unbatched{{2, 3, 4}, std::vector<float>(24, -2.0f)};
    const auto out = exec->infer({{"data", unbatched}});
    EXPECT_EQ(out.at("relu").shape, (Shape{1, 2, 3, 4}));
    EXPECT_FLOAT_EQ(out.at("relu").data[0], 0.0f);
    // The layer's alpha is 0.5, so -2 gives 0.5 * (exp(-2) - 1), about -0.432.
    EXPECT_NEAR(out.at("elu").data[0], 0.5 * (std::exp(-2.0) - 1), 1e-6);
    // Reading succeeds without naming a device, so the refusal of "GPU" belongs to load_network.
    const IENetwork again = core.read_network(path, (dir_ / "relu_elu.bin").string());
    EXPECT_NE(message_of<RuntimeError>([&] { core.load_network(again, "GPU"); }).find("the only device is CPU"),
              std::string::npos);
}

TEST_F(IrLayerTest, RequestsRunAsynchronouslyAndKeepTheirOutputs) {
    IECore core;
    const auto c = cases()[4];  // relu_elu
    // The index above depends on the order in which the generator lists its cases. This stops the
    // test if that order changes.
    ASSERT_EQ(c.name, "relu_elu");
    auto exec = core.load_network(core.read_network(file(c, ".xml").string(), file(c, ".bin").string()), "CPU", 2);
    ASSERT_EQ(exec->request_count(), 2u);
    InputMap first = input_map(c), second = input_map(c);
    // Negated values give the two requests different results, so mixed-up inputs or outputs would
    // be noticed.
    for (auto& v : second["data"].data) v = -v;
    exec->start_async(0, first);
    exec->start_async(1, second);
    // Waiting in the reverse order of starting shows that one request's wait does not depend on
    // the other's having been called.
    exec->request(1).wait();
    exec->request(0).wait();
    expect_close(exec->request(0).outputs().at("relu"), c.outputs[0].tensor, 1e-6, "request 0");
    // Request 1 is not started again in this test, so the reference stays good for the loop.
    const Tensor& negated = exec->request(1).outputs().at("relu");
    for (size_t i = 0; i < negated.data.size(); ++i)
        EXPECT_FLOAT_EQ(negated.data[i], std::max(0.0f, -c.inputs[0].tensor.data[i]));
    EXPECT_EQ(exec->request(0).get_perf_counts().size(), 1u);
    exec->request(0).wait();  // again: nothing to wait for, outputs stay
    EXPECT_EQ(exec->request(0).outputs().size(), 2u);
    EXPECT_NE(message_of<IndexError>([&] { exec->request(2); }).find("has no request 2"), std::string::npos);
    // A failing run reports its error at the wait.
    InputMap wrong_size = first;
    // The shape still says 24 values while 3 are left. The call to start_async itself must throw,
    // without a wait.
    wrong_size["data"].data.resize(3);
    EXPECT_THROW(exec->start_async(0, wrong_size), ValueError);
}

TEST_F(IrLayerTest, ReshapeBuildsTheNetworkForNewInputSizes) {
    IECore core;
    // The list is kept in a variable because c refers to one of its elements.
    const auto all = cases();
    const auto& c = all[0];  // convolution_v10
    ASSERT_EQ(c.name, "convolution_v10");
    IENetwork net = core.read_network(file(c, ".xml").string(), file(c, ".bin").string());
    // Reshaping works on the network as read, before it is loaded. The input listing and the
    // output shapes follow at once, and the load below builds for the new size.
    net.reshape({{"data", {1, 3, 11, 6}}});
    EXPECT_EQ(net.input_info()[0].shape, (Shape{1, 3, 11, 6}));
    // Rows: (11 + 1 - 3) / 2 + 1 = 5; columns: (6 + 1 - 3) / 1 + 1 = 5; "same": 6 rows, 6 columns.
    EXPECT_EQ(net.outputs()[0].shape, (Shape{1, 4, 5, 5}));
    EXPECT_EQ(net.outputs()[1].shape, (Shape{1, 2, 6, 6}));
    auto exec = core.load_network(net, "CPU");
    Tensor input{{1, 3, 11, 6}, std::vector<float>(3 * 11 * 6, 0.5f)};
    EXPECT_EQ(exec->infer({{"data", input}}).at("conv_out").shape, (Shape{1, 4, 5, 5}));
    // A shape with three axes is refused for an input with four.
    EXPECT_NE(message_of<ValueError>([&] { net.reshape({{"data", {1, 3, 11}}}); }).find("cannot take the shape [1,3,11]"),
              std::string::npos);
    EXPECT_NE(message_of<ValueError>([&] { net.reshape({{"image", {1, 3, 11, 6}}}); }).find("has no input 'image'"),
              std::string::npos);
    // A size the layers cannot take is refused and the network keeps its shapes.
    EXPECT_THROW(net.reshape({{"data", {1, 3, 1, 1}}}), RuntimeError);
    // For a 1 by 1 image the row formula gives 1 + 1 - 3 = -1, so the kernel does not fit. The
    // shape must be that of the last reshape that succeeded, so nothing may be stored before the
    // new sizes are accepted.
    EXPECT_EQ(net.input_info()[0].shape, (Shape{1, 3, 11, 6}));
}

TEST_F(IrLayerTest, InputsOfOpenSizeWaitForAReshape) {
    IECore core;
    // The description may write an open size as "?" or as a negative number. One of each is used
    // here, and both must read as -1.
    const std::string xml = edited("relu_elu", "shape=\"1,2,3,4\"", "shape=\"?,2,3,-1\"").string();
    IENetwork net = core.read_network(xml, (dir_ / "relu_elu.bin").string());
    EXPECT_EQ(net.input_info()[0].shape, (Shape{-1, 2, 3, -1}));
    EXPECT_EQ(net.outputs()[0].shape, (Shape{1, 2, 3, 4}));  // as the file states it
    // Reading accepts open sizes and loading does not, since building needs fixed shapes.
    const std::string m = message_of<RuntimeError>([&] { core.load_network(net, "CPU"); });
    EXPECT_NE(m.find("has a dimension of open size; reshape the network to a fixed shape first"), std::string::npos)
        << m;
    net.reshape({{"data", {1, 2, 3, 5}}});
    auto exec = core.load_network(net, "CPU");
    // The output follows the new input, 2 * 3 * 5 = 30 values, and no longer the shape stated in
    // the file.
    EXPECT_EQ(exec->infer({{"data", Tensor{{1, 2, 3, 5}, std::vector<float>(30, -1.0f)}}}).at("relu").shape,
              (Shape{1, 2, 3, 5}));
}

// A started request runs on its own, without a wait; a wait that comes first runs it on the waiting
// thread; a request still running cannot be started again.
TEST(InferRequests, RunInTheBackgroundOrOnTheWaitingThread) {
    // Holds the first run open so that the running state can be observed. These variables are
    // declared before the network, so they outlive it and the references its function captured.
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    std::mutex threads_mutex;
    std::set<std::thread::id> threads;
    auto net = std::make_shared<vexmoro::testing::ScriptedNetwork>(
        std::vector<DataInfo>{{"x", {1}}}, std::vector<DataInfo>{{"y", {1}}}, [&](const InputMap& in) {
            {
                // The lock covers the insertion and is released before the loop below starts to
                // sleep, since the function may run on a background thread.
                std::lock_guard lock(threads_mutex);
                threads.insert(std::this_thread::get_id());
            }
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++runs;
            return OutputMap{{"y", in.at("x")}};
        });
    net->start_async(0, {{"x", Tensor{{1}, {4}}}});
    // Polls for up to about two seconds instead of calling wait, because a wait may run the
    // request on this thread, where it would loop for ever with release still false.
    for (int i = 0; i < 2000 && net->seen().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(net->seen().size(), 1u);  // begun in the background, nobody waiting
    EXPECT_NE(message_of<RuntimeError>([&] { net->start_async(0, {{"x", Tensor{{1}, {5}}}}); }).find("still running"),
              std::string::npos);
    // Must come before the wait, which cannot return while the run is held.
    release = true;
    net->request(0).wait();
    // The value is 4 and not 5, so the refused second start left the running request's input
    // alone.
    EXPECT_EQ(net->request(0).outputs().at("y").data, (std::vector<float>{4}));
    EXPECT_EQ(runs, 1);
    // The first run was already under way when this thread came to wait, so it must have run on
    // another thread.
    EXPECT_FALSE(threads.count(std::this_thread::get_id()));
    // Started and awaited at once: done by whichever thread comes first, exactly once.
    for (int i = 0; i < 50; ++i) {
        // A new value in each round makes a left-over output visible. With release still true, the
        // runs finish without delay.
        net->start_async(0, {{"x", Tensor{{1}, {float(i)}}}});
        net->request(0).wait();
        ASSERT_EQ(net->request(0).outputs().at("y").data[0], float(i));
    }
    // One held run plus 50 rounds. A request run by both the background and the waiting thread
    // would push the count higher.
    EXPECT_EQ(runs, 51);
}
