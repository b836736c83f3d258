// The 3D pose network engine: what it accepts of a network, reshaping to the frames' size, and the
// real network description run with generated weights through the nose estimator.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/errors.hpp"
#include "eye_module/pose3d/modules/inference_engine_openvino.hpp"
#include "eye_module/pose3d/pose3d.hpp"
#include "support/error_message.hpp"
#include "support/scripted_network.hpp"

namespace vexmoro {
namespace {

namespace fs = std::filesystem;
const std::string kSource = VEXMORO_SOURCE_DIR;

// The process id in the name keeps test programs that run side by side apart, but two objects
// alive in one process would share the path, and the first to go would delete it for both. Each
// test here makes one, before its engine, so the files outlive the engine.
class TempDir {
public:
    TempDir() : path_(fs::temp_directory_path() / ("vexmoro_pose_net_" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string dims(int h, int w) {
    return "<dim>1</dim><dim>3</dim><dim>" + std::to_string(h) + "</dim><dim>" + std::to_string(w) + "</dim>";
}

// A network of one input and one ReLU per output name, each feeding a result; no weights.
fs::path relu_network(const fs::path& dir, const std::string& input, const std::vector<std::string>& outputs) {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\"?>\n<net name=\"t\" version=\"10\"><layers>"
        << "<layer id=\"0\" name=\"" << input << "\" type=\"Parameter\" version=\"opset1\">"
        << "<data shape=\"1,3,8,8\" element_type=\"f32\"/><output><port id=\"0\" precision=\"FP32\">" << dims(8, 8)
        << "</port></output></layer>";
    std::ostringstream edges;
    // Id 0 belongs to the input. Each output takes two ids, one for its ReLU and one for its
    // result, so the first name gets 1 and 2 and the second 3 and 4.
    int id = 1;
    for (const auto& name : outputs) {
        xml << "<layer id=\"" << id << "\" name=\"" << name << "\" type=\"ReLU\" version=\"opset1\"><input><port id=\"0\">"
            << dims(8, 8) << "</port></input><output><port id=\"1\" precision=\"FP32\">" << dims(8, 8)
            << "</port></output></layer>";
        xml << "<layer id=\"" << id + 1 << "\" name=\"" << name << "/sink\" type=\"Result\" version=\"opset1\">"
            << "<input><port id=\"0\">" << dims(8, 8) << "</port></input></layer>";
        // Edges are collected apart from the layers because they go into a separate element after
        // the last layer. Their port numbers have to repeat those declared in the layers.
        edges << "<edge from-layer=\"0\" from-port=\"0\" to-layer=\"" << id << "\" to-port=\"0\"/>"
              << "<edge from-layer=\"" << id << "\" from-port=\"1\" to-layer=\"" << id + 1 << "\" to-port=\"0\"/>";
        id += 2;
    }
    xml << "</layers><edges>" << edges.str() << "</edges></net>\n";
    // The name is made from the input and the number of outputs, as in data_3.xml, so a later
    // network with the same two overwrites the earlier one. Callers load each file before they ask
    // for the next.
    const fs::path path = dir / (input + "_" + std::to_string(outputs.size()) + ".xml");
    std::ofstream(path) << xml.str();
    std::ofstream(fs::path(path).replace_extension(".bin"));
    return path;
}

// The first case has all three outputs, so only its input name can be refused; the others have the
// right input. The last gives three outputs whose names each lack the final letter, so the right
// count alone is not enough.
TEST(PoseNetworkEngine, RefusesNetworksWithoutTheRequiredInputOrOutputs) {
    TempDir dir;
    struct Case {
        std::string input;
        std::vector<std::string> outputs;
        std::string message;
    };
    const std::string input_message = "Demo supports only topologies with the following input key: data";
    const std::string output_message =
        "Demo supports only topologies with the following output keys: features, heatmaps, pafs";
    for (const auto& c : std::vector<Case>{{"image", {"features", "heatmaps", "pafs"}, input_message},
                                           {"data", {"features", "heatmaps"}, output_message},
                                           {"data", {"heatmaps", "pafs"}, output_message},
                                           {"data", {"feature", "heatmap", "paf"}, output_message}}) {
        const fs::path xml = relu_network(dir.path(), c.input, c.outputs);
        try {
            InferenceEngineOpenVINO engine(xml.string(), "CPU");
            ADD_FAILURE() << "accepted " << c.input;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // A fourth output is welcome.
    EXPECT_NO_THROW(InferenceEngineOpenVINO(relu_network(dir.path(), "data", {"features", "heatmaps", "pafs", "extra"}).string(), "CPU"));
}

TEST(PoseNetworkEngine, ReshapesOnlyWhenTheImageSizeChanges) {
    TempDir dir;
    InferenceEngineOpenVINO engine(relu_network(dir.path(), "data", {"features", "heatmaps", "pafs"}).string(), "CPU");
    EXPECT_EQ(engine.loads(), 1);
    cv::Mat image(4, 6, CV_8UC3);
    cv::randu(image, 0, 255);
    const PoseNetworkOutputs out = engine.infer(image);
    EXPECT_EQ(engine.loads(), 2);
    // No batch axis; channels first: channel c of the output is channel c of the image.
    EXPECT_EQ((std::array<int, 3>{out.heatmaps.channels, out.heatmaps.rows, out.heatmaps.cols}),
              (std::array<int, 3>{3, 4, 6}));
    // ReLU leaves values from 0 up unchanged, so the network hands the image's bytes back as
    // floats. Row 3, column 5 is the last pixel of the 4 x 6 image, where swapped axes would show.
    EXPECT_EQ(out.pafs.at(2, 3, 5), image.at<cv::Vec3b>(3, 5)[2]);
    engine.infer(image);
    EXPECT_EQ(engine.loads(), 2);
    // The pixels stay unset because only the size matters: a new width alone costs one load and a
    // new height alone another.
    engine.infer(cv::Mat(4, 7, CV_8UC3));
    engine.infer(cv::Mat(5, 7, CV_8UC3));
    EXPECT_EQ(engine.loads(), 4);
    EXPECT_THROW(engine.infer(cv::Mat(0, 7, CV_8UC3)), ValueError);
}

TEST(PoseNetworkEngine, OutputsOtherThanOneBatchOfMapsAreRefusedByName) {
    TempDir dir;
    struct Case {
        std::string output;
        inference::Shape shape;
        std::string message;
    };
    for (const auto& c : std::vector<Case>{
             {"features", {57, 8, 8}, "the pose network's output \"features\" has the shape [57,8,8], not 1 x channels x rows x columns"},
             {"heatmaps", {2, 19, 8, 8}, "the pose network's output \"heatmaps\" has the shape [2,19,8,8], not 1 x channels x rows x columns"},
             {"pafs", {1, 1, 38, 8, 8}, "the pose network's output \"pafs\" has the shape [1,1,38,8,8], not 1 x channels x rows x columns"}}) {
        // The constructor needs a network it accepts, so a well-formed one is loaded first and
        // then swapped for the scripted one.
        InferenceEngineOpenVINO engine(relu_network(dir.path(), "data", {"features", "heatmaps", "pafs"}).string(), "CPU");
        // The loaded network answers with one output of the case's shape; an 8 x 8 image needs no reload.
        engine.exec_net = std::make_shared<vexmoro::testing::ScriptedNetwork>(
            std::vector<inference::DataInfo>{{"data", {1, 3, 8, 8}}},
            std::vector<inference::DataInfo>{{"features", {}}, {"heatmaps", {}}, {"pafs", {}}},
            [&](const inference::InputMap&) {
                inference::OutputMap out;
                // All three outputs start well formed; the one under test is overwritten
                // afterwards.
                for (const auto& [name, channels] : {std::pair{"features", 57}, {"heatmaps", 19}, {"pafs", 38}}) {
                    out[name] = {{1, channels, 8, 8}, std::vector<float>(channels * 64)};
                }
                // As many values as the shape asks for, so their number is never the reason for
                // the refusal: [57,8,8] gets 57 * 64 = 3648, just as many as the valid [1,57,8,8].
                std::int64_t count = 1;
                for (const auto d : c.shape) count *= d;
                out[c.output] = {c.shape, std::vector<float>(static_cast<std::size_t>(count))};
                return out;
            });
        EXPECT_EQ(vexmoro::testing::message_of<ValueError>([&] { engine.infer(cv::Mat(8, 8, CV_8UC3)); }), c.message);
        EXPECT_EQ(engine.loads(), 1);
    }
}

TEST(PoseNetworkEngine, TheRealDescriptionRunsWithGeneratedWeights) {
    const fs::path xml = fs::path(kSource) / ".deps" / "openvino" / "topology-only" / "human-pose-estimation-3d.FP32.v10.xml";
    if (!fs::exists(xml)) GTEST_SKIP() << "the network description is not installed (setup)";
    TempDir dir;
    // Works on a copy, so the generated weights land beside it in the temporary directory and the
    // installed description stays as it is.
    const fs::path model = dir.path() / "human-pose-estimation-3d.xml";
    fs::copy_file(xml, model);
    const std::string command = "/usr/bin/python3 " + kSource + "/tests/support/ir_weights.py " + model.string() + " " +
                                fs::path(model).replace_extension(".bin").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);

    auto engine = std::make_unique<InferenceEngineOpenVINO>(model.string(), "CPU");
    // Taken before the move: the estimator owns the engine from then on, and this pointer is good
    // only while the estimator lives.
    InferenceEngineOpenVINO* net = engine.get();
    pose_args args;
    args.model = model.string();
    pose3d estimator(args, std::move(engine));
    cv::Mat frame(480, 640, CV_8UC3);
    cv::randu(frame, 0, 255);
    const std::vector<float> nose = estimator.nose3d(frame);
    // Generated weights make no promise that a person is found, so only the form is checked:
    // nothing at all, or three finite numbers.
    EXPECT_TRUE(nose.empty() || nose.size() == 3u);
    for (const float v : nose) EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(net->loads(), 2);  // 256 x 336 instead of the stored 256 x 448
    // A 640 x 480 frame brought down to 256 rows is 341.3 columns wide, and 336 is the next
    // multiple of 8 below. The same size again needs no load, and the maps have one cell per 8
    // pixels: 256 / 8 = 32 rows and 336 / 8 = 42 columns.
    const PoseNetworkOutputs maps = net->infer(cv::Mat(256, 336, CV_8UC3, cv::Scalar(90, 100, 110)));
    EXPECT_EQ(net->loads(), 2);
    EXPECT_EQ((std::array<int, 3>{maps.features.channels, maps.features.rows, maps.features.cols}), (std::array<int, 3>{57, 32, 42}));
    EXPECT_EQ(maps.heatmaps.channels, 19);
    EXPECT_EQ(maps.pafs.channels, 38);
}

}  // namespace
}  // namespace vexmoro
