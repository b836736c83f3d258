// The .tflite converter on a tiny model written by tiny_tflite.py, whose expected outputs are computed
// there with numpy in the .tflite layout; both engines run the converted files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/errors.hpp"
#include "common/inference/onnxruntime_engine.hpp"
#include "common/inference/opencv_dnn_engine.hpp"

using namespace vexmoro;
using namespace vexmoro::inference;
namespace fs = std::filesystem;

namespace {

// Runs the Python scripts as separate processes: one writes the tiny model, its input and the
// reference outputs, the other converts the model once for each engine. The suite does this a
// single time, and the tests share the folder dir_. check_engine then loads the variant that
// matches an engine's file suffix and compares its outputs with the manifest. Further tests call
// the converter again with other arguments and examine its exit status, its messages and the files
// it wrote.
const std::string kSource = VEXMORO_SOURCE_DIR;

// Gives the status from std::system, 0 when the command succeeded; error output joins standard
// output, so it appears in the test log.
int run(const std::string& command) { return std::system((command + " 2>&1").c_str()); }

// The file is bare floats in the machine's own byte order, so its size gives the count: 288 bytes
// are 72 values.
std::vector<float> read_floats(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<float> v(fs::file_size(path) / sizeof(float));
    in.read(reinterpret_cast<char*>(v.data()), v.size() * sizeof(float));
    return v;
}

// One manifest line, a name followed by its dimensions, together with the values from <name>.bin.
struct Expected {
    std::string name;
    std::vector<int64_t> shape;
    std::vector<float> data;
};

class ConverterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir_ = fs::temp_directory_path() / ("vexmoro_converter_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        const std::string py = "/usr/bin/python3 ";
        ASSERT_EQ(run(py + kSource + "/tests/support/tiny_tflite.py " + dir_.string()), 0);
        const std::string conv = py + kSource + "/tools/tflite_to_onnx.py ";
        ASSERT_EQ(run(conv + (dir_ / "tiny.tflite").string() + " " + (dir_ / "tiny.onnx").string()), 0);
        // The second variant is made with --clip-attributes; its name has to end in the suffix the
        // OpenCV engine reports, since check_engine builds the path from it.
        ASSERT_EQ(run(conv + "--clip-attributes " + (dir_ / "tiny.tflite").string() + " " +
                      (dir_ / "tiny.opencv.onnx").string()),
                  0);
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    static std::vector<Expected> expected() {
        std::vector<Expected> out;
        std::ifstream manifest(dir_ / "manifest.txt");
        for (std::string line; std::getline(manifest, line);) {
            std::istringstream s(line);
            Expected e;
            s >> e.name;
            // Reads dimensions until the line ends: "a 1 4" gives the name a and the shape {1, 4}.
            for (int64_t d; s >> d;) e.shape.push_back(d);
            e.data = read_floats(dir_ / (e.name + ".bin"));
            out.push_back(std::move(e));
        }
        return out;
    }

    // The outputs of dir_/<stem><suffix> but `left_out` match the reference.
    static void check_engine(Engine& engine, const std::string& stem = "tiny", const std::string& left_out = "") {
        SCOPED_TRACE(engine.name());
        auto model = engine.load((dir_ / (stem + engine.file_suffix())).string());
        Tensor input{{1, 2, 6, 6}, read_floats(dir_ / "input.bin")};
        auto want = expected();
        // Without a manifest the list would be empty and the loop below would pass without
        // comparing anything. The count is taken before left_out is removed, so it holds for
        // partial models too.
        ASSERT_EQ(want.size(), 12u);
        std::erase_if(want, [&](const Expected& e) { return e.name == left_out; });
        std::vector<std::string> names;
        for (const auto& e : want) names.push_back(e.name);
        // Results come in the order of the requested names, so got[i] belongs to want[i].
        auto got = model->run({{"input_1", &input}}, names);
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(want[i].name);
            EXPECT_EQ(got[i].shape, want[i].shape);
            ASSERT_EQ(got[i].data.size(), want[i].data.size());
            // The tolerance is absolute near zero and relative for large values: 0.0001 at 0,
            // about 0.0101 at 100.
            for (size_t k = 0; k < want[i].data.size(); ++k)
                ASSERT_NEAR(got[i].data[k], want[i].data[k], 1e-4 * (1 + std::abs(want[i].data[k]))) << "at " << k;
        }
    }

    static fs::path dir_;
};

fs::path ConverterTest::dir_;

}  // namespace

// Every operator (fp16 weights, sparse weights, SAME/VALID padding, RELU6, layouts of reshape and
// concatenation) matches the numpy reference on both engines' variants of the file.
TEST_F(ConverterTest, ConvertedOperatorsMatchReference) {
    OnnxRuntimeEngine ort(1);
    check_engine(ort);
    OpenCvDnnEngine cv(1);
    check_engine(cv);
}

// An output left out takes the operators that only it needed along (the depth-to-space and the
// concatenation before it), and the other outputs are unchanged; a name the model lacks is refused.
TEST_F(ConverterTest, AnOutputLeftOutTakesItsOwnOperatorsAlong) {
    const std::string conv = "/usr/bin/python3 " + kSource + "/tools/tflite_to_onnx.py ";
    const std::string tiny = (dir_ / "tiny.tflite").string();
    ASSERT_EQ(run(conv + "--without d2s " + tiny + " " + (dir_ / "tiny_part.onnx").string()), 0);
    ASSERT_EQ(run(conv + "--clip-attributes --without d2s " + tiny + " " + (dir_ / "tiny_part.opencv.onnx").string()), 0);
    std::ifstream file(dir_ / "tiny_part.onnx", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Operator names are stored as plain text in an ONNX file, so a byte search shows whether one
    // is still there.
    EXPECT_EQ(bytes.find("DepthToSpace"), std::string::npos);
    EXPECT_NE(bytes.find("MaxPool"), std::string::npos);  // the other outputs keep theirs
    OnnxRuntimeEngine ort(1);
    const auto outputs = ort.load((dir_ / "tiny_part.onnx").string())->output_names();
    // Twelve outputs less d2s.
    EXPECT_EQ(outputs.size(), 11u);
    EXPECT_EQ(std::count(outputs.begin(), outputs.end(), "d2s"), 0);
    check_engine(ort, "tiny_part", "d2s");
    OpenCvDnnEngine cv(1);
    check_engine(cv, "tiny_part", "d2s");

    const std::string err = (dir_ / "without.txt").string();
    // Here standard error goes to a file instead of the log, so that the message can be checked as
    // well as the failing status.
    EXPECT_NE(std::system((conv + "--without segmentation " + tiny + " " + (dir_ / "none.onnx").string() + " 2>" + err)
                              .c_str()),
              0);
    std::ifstream in(err);
    const std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(message.find("no output named segmentation"), std::string::npos) << message;
    // The refusal must not leave an output file that could be taken for a converted model.
    EXPECT_FALSE(fs::exists(dir_ / "none.onnx"));
}

TEST_F(ConverterTest, RejectsFilesThatAreNotModels) {
    const fs::path bad = dir_ / "not_a_model.tflite";
    std::ofstream(bad) << "this is text, not a flatbuffer";
    const std::string out = (dir_ / "out.txt").string();
    const int rc = std::system(("/usr/bin/python3 " + kSource + "/tools/tflite_to_onnx.py " + bad.string() + " " +
                                (dir_ / "bad.onnx").string() + " 2>" + out)
                                   .c_str());
    EXPECT_NE(rc, 0);
    std::ifstream in(out);
    std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(message.find("not_a_model.tflite"), std::string::npos) << message;
    // TFL3 is the identifier that a .tflite flatbuffer carries near its start; the message has to
    // mention it as well as the file.
    EXPECT_NE(message.find("TFL3"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(dir_ / "bad.onnx"));
}
