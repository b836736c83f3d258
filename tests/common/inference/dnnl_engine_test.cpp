// The oneDNN engine against ONNX Runtime: the body landmark network and a small graph of every
// operator the engine takes give the runtime's outputs within float rounding, a graph with any
// other operator goes to the engine behind, and wrong inputs are refused as the runtime refuses them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "common/errors.hpp"
#include "common/inference/dnnl_engine.hpp"
#include "common/inference/model_files.hpp"
#include "common/inference/onnx_writer.hpp"
#include "common/inference/onnxruntime_engine.hpp"
#include "support/error_message.hpp"

using namespace vexmoro;
using namespace vexmoro::inference;
using vexmoro::testing::message_of;

namespace {

std::vector<float> random_values(size_t n, unsigned seed, float lo = 0, float hi = 1) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<float> v(n);
    for (auto& x : v) x = dist(gen);
    return v;
}

size_t count(const std::vector<int64_t>& dims) {
    size_t n = 1;
    for (auto d : dims) n *= size_t(d);
    return n;
}

// Every output of `bytes` on oneDNN equals ONNX Runtime's to float rounding, summed in another order
// over up to eighty layers (relative to the output's largest value).
void expect_same_outputs(const std::string& bytes, const std::string& name, const Tensor& input) {
    const OnnxGraph graph = read_onnx_graph_from_bytes(bytes, name);
    std::string why;
    auto dnnl = dnnl_model(graph, name, why);
    ASSERT_TRUE(dnnl) << why;
    auto ort = OnnxRuntimeEngine(1).load_bytes(bytes, name);
    const auto names = ort->output_names();
    EXPECT_EQ(dnnl->output_names(), names);
    const auto expected = ort->run({{graph.inputs[0].name, &input}}, names);
    for (int run = 0; run < 2; ++run) {  // the second run reuses every buffer of the first
        const auto got = dnnl->run({{graph.inputs[0].name, &input}}, names);
        for (size_t k = 0; k < names.size(); ++k) {
            ASSERT_EQ(got[k].shape, expected[k].shape) << names[k];
            float largest = 0, worst = 0;
            for (size_t i = 0; i < got[k].data.size(); ++i) {
                largest = std::max(largest, std::fabs(expected[k].data[i]));
                worst = std::max(worst, std::fabs(got[k].data[i] - expected[k].data[i]));
            }
            EXPECT_LE(worst, 1e-4f * largest + 1e-6f) << names[k] << " (largest value " << largest << ")";
        }
    }
}

// A small network of every operator the engine takes, in the arrangements the body network has:
// a zero Pad before a strided convolution, convolutions with their clip, a depthwise one, a
// residual add, a max pool, a bilinear resize, a sigmoid, and both kinds of output (a value read
// channels-first, and one transposed to channels-last and flattened).
std::string small_network(const std::string& extra_op = "") {
    OnnxGraphWriter w;
    w.add_input("x", OnnxType::float32, {1, 3, 10, 10});
    auto conv = [&](const std::string& in, const std::string& out, int64_t out_c, int64_t in_c, int64_t k,
                    int64_t group, int64_t stride, int64_t pad, unsigned seed) {
        w.add_initializer(out + "_w", {out_c, in_c / group, k, k}, random_values(count({out_c, in_c / group, k, k}), seed, -0.5f, 0.5f));
        w.add_initializer(out + "_b", {out_c}, random_values(size_t(out_c), seed + 1, -0.2f, 0.2f));
        w.add_node("Conv", {in, out + "_w", out + "_b"}, {out},
                   {{"kernel_shape", std::vector<int64_t>{k, k}}, {"strides", std::vector<int64_t>{stride, stride}},
                    {"pads", std::vector<int64_t>{pad, pad, pad, pad}}, {"group", group}});
    };
    auto clip = [&](const std::string& in, const std::string& out) {
        w.add_node("Clip", {in, "zero", "six"}, {out});
    };
    w.add_initializer("zero", {}, std::vector<float>{0.0f});
    w.add_initializer("six", {}, std::vector<float>{6.0f});
    w.add_initializer("pads", {8}, std::vector<int64_t>{0, 0, 1, 1, 0, 0, 1, 1});
    w.add_node("Pad", {"x", "pads"}, {"padded"}, {{"mode", std::string("constant")}});
    conv("padded", "c1", 8, 3, 3, 1, 2, 0, 1);  // 12x12 -> 5x5
    clip("c1", "r1");
    conv("r1", "c2", 16, 8, 1, 1, 1, 0, 3);
    clip("c2", "r2");
    conv("r2", "dw", 16, 16, 3, 16, 1, 1, 5);
    clip("dw", "r3");
    conv("r3", "c3", 8, 16, 1, 1, 1, 0, 7);
    w.add_node("Add", {"c3", "r1"}, {"sum"});
    clip("sum", "r4");
    w.add_node("MaxPool", {"r4"}, {"pooled"}, {{"kernel_shape", std::vector<int64_t>{2, 2}}, {"strides", std::vector<int64_t>{2, 2}}});
    w.add_initializer("roi", {0}, std::vector<float>{});
    w.add_initializer("scales", {0}, std::vector<float>{});
    w.add_initializer("sizes", {4}, std::vector<int64_t>{1, 8, 4, 4});
    w.add_node("Resize", {"pooled", "roi", "scales", "sizes"}, {"up"},
               {{"mode", std::string("linear")}, {"coordinate_transformation_mode", std::string("half_pixel")}});
    w.add_node("Sigmoid", {"up"}, {"activated"});
    std::string last = "activated";
    if (!extra_op.empty()) {
        w.add_node(extra_op, {"activated", "activated"}, {"extra"});
        last = "extra";
    }
    w.add_node("Transpose", {last}, {"last"}, {{"perm", std::vector<int64_t>{0, 2, 3, 1}}});
    w.add_initializer("flat", {2}, std::vector<int64_t>{1, -1});
    w.add_node("Reshape", {"last", "flat"}, {"flattened"});
    w.add_node("Identity", {"r4"}, {"features"});
    w.add_output("flattened", OnnxType::float32, {1, 128});
    w.add_output("features", OnnxType::float32, {1, 8, 5, 5});
    return w.model_bytes("small");
}

Tensor small_input() { return {{1, 3, 10, 10}, random_values(300, 11, -1, 1)}; }

}  // namespace

TEST(DnnlEngine, TheBodyLandmarkNetworkGivesTheRuntimesOutputs) {
    const std::string path = model_file("body/pose_landmark_full.onnx");
    expect_same_outputs(read_model_file(path), path, {{1, 3, 256, 256}, random_values(3 * 256 * 256, 2)});
}

TEST(DnnlEngine, EveryOperatorItTakesGivesTheRuntimesOutputs) {
    expect_same_outputs(small_network(), "small.onnx", small_input());
}

TEST(DnnlEngine, AGraphWithAnotherOperatorGoesToTheEngineBehind) {
    const std::string bytes = small_network("Mul");
    std::string why;
    EXPECT_FALSE(dnnl_model(read_onnx_graph_from_bytes(bytes, "small.onnx"), "small.onnx", why));
    EXPECT_EQ(why, "operator Mul");

    // The engine hands it to ONNX Runtime, which runs it; the hand networks go the same way.
    DnnlEngine engine(std::make_shared<OnnxRuntimeEngine>(1));
    const Tensor input = small_input();
    auto model = engine.load_bytes(bytes, "small.onnx");
    const auto out = model->run({{"x", &input}}, {"flattened"});
    const auto expected = OnnxRuntimeEngine(1).load_bytes(bytes, "small.onnx")->run({{"x", &input}}, {"flattened"});
    EXPECT_EQ(out[0].data, expected[0].data);
    EXPECT_FALSE(dnnl_model(read_onnx_graph_from_bytes(read_model_file(model_file("hand/hand_landmark_full.onnx")), "hand"),
                            "hand", why));
    // Bytes that are no model are named by the engine behind.
    EXPECT_EQ(message_of<RuntimeError>([&] { engine.load_bytes("not a model", "bad.onnx"); }).substr(0, 26),
              "cannot load model bad.onnx");

    // A Pad whose amounts are computed, between a 1x1 convolution and a depthwise one it could
    // otherwise take in, is no constant to read: the graph is refused, not the load.
    OnnxGraphWriter w;
    w.add_input("x", OnnxType::float32, {1, 4, 6, 6});
    w.add_input("amounts", OnnxType::int64, {8});
    w.add_initializer("w1", {4, 4, 1, 1}, random_values(16, 1));
    w.add_initializer("b1", {4}, random_values(4, 2));
    w.add_initializer("wd", {4, 1, 3, 3}, random_values(36, 3));
    w.add_initializer("bd", {4}, random_values(4, 4));
    w.add_node("Conv", {"x", "w1", "b1"}, {"c1"}, {{"kernel_shape", std::vector<int64_t>{1, 1}}});
    w.add_node("Relu", {"c1"}, {"r1"});
    w.add_node("Pad", {"r1", "amounts"}, {"padded"});
    w.add_node("Conv", {"padded", "wd", "bd"}, {"y"}, {{"kernel_shape", std::vector<int64_t>{3, 3}}, {"group", int64_t{4}}});
    w.add_output("y", OnnxType::float32, {1, 4, 6, 6});
    const std::string computed_pad = w.model_bytes("computed_pad");
    why.clear();
    EXPECT_FALSE(dnnl_model(read_onnx_graph_from_bytes(computed_pad, "pad.onnx"), "pad.onnx", why));
    EXPECT_FALSE(why.empty());
}

TEST(DnnlEngine, WrongInputsAndOutputsAreRefusedNamingTheModel) {
    DnnlEngine engine(std::make_shared<OnnxRuntimeEngine>(1));
    auto model = engine.load_bytes(small_network(), "small.onnx");
    const Tensor good = small_input(), small{{1, 3, 8, 8}, std::vector<float>(192)}, short_data{{1, 3, 10, 10}, {1}};
    const struct {
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {[&] { model->run({{"x", &small}}, {"features"}); },
         "model small.onnx: input 'x' expects shape [1,3,10,10], got [1,3,8,8]"},
        {[&] { model->run({{"x", &short_data}}, {"features"}); },
         "model small.onnx: input 'x' of shape [1,3,10,10] holds 1 values"},
        {[&] { model->run({{"y", &good}}, {"features"}); }, "model small.onnx has no input 'y'"},
        {[&] { model->run({{"x", &good}}, {"nope"}); }, "model small.onnx has no output 'nope'"},
        {[&] { model->run({}, {"features"}); }, "model small.onnx takes 1 inputs, got 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(message_of<ValueError>(c.call), c.message);
    EXPECT_EQ(model->input_names(), std::vector<std::string>{"x"});
    EXPECT_EQ(model->run({{"x", &good}}, {"features"})[0].shape, (std::vector<int64_t>{1, 8, 5, 5}));
}
