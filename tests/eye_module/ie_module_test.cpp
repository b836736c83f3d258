// The inference request wrapper on a scripted network: deploy, the request queue, waits in request
// order and the lists it hands out; and loading a network from its description path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/errors.hpp"
#include "support/scripted_network.hpp"
#include "eye_module/utils/ie_module.hpp"
#include "support/error_message.hpp"

using namespace vexmoro;
using namespace vexmoro::gaze;
using vexmoro::testing::message_of;
using vexmoro::testing::ScriptedNetwork;
using inference::Tensor;

namespace {

// Answers "y" = 2 x "x".
std::shared_ptr<ScriptedNetwork> doubler(int requests = 1) {
    return std::make_shared<ScriptedNetwork>(
        std::vector<inference::DataInfo>{{"x", {1, 2}}}, std::vector<inference::DataInfo>{{"y", {1, 2}}},
        [](const InputMap& in) {
            Tensor t = in.at("x");
            for (auto& v : t.data) v *= 2;
            return OutputMap{{"y", t}};
        },
        requests);
}

InputMap x(float a, float b) { return {{"x", Tensor{{1, 2}, {a, b}}}}; }

// The wrapper's protected state, for the checks.
struct Probe : Module {
    using Module::active_requests;
    using Module::max_requests;
    using Module::Module;
};

}  // namespace

TEST(IeModule, NeverDeployedRefusesEveryRequest) {
    auto net = doubler();
    Probe m(net);
    EXPECT_FALSE(m.enqueue(x(1, 2)));
    EXPECT_TRUE(m.get_outputs().empty());
    EXPECT_TRUE(net->seen().empty());
}

TEST(IeModule, QueueOfOneTakesTheFirstInputUntilTheWait) {
    auto net = doubler();
    Probe m(net);
    m.deploy();
    EXPECT_EQ(m.max_requests, 1);
    EXPECT_TRUE(m.enqueue(x(1, 2)));
    EXPECT_FALSE(m.enqueue(x(5, 6)));  // refused, and nothing started
    EXPECT_EQ(m.active_requests, 1);
    const OutputMaps first = m.get_outputs();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]->at("y").data, (std::vector<float>{2, 4}));
    EXPECT_EQ(net->seen().size(), 1u);
    EXPECT_EQ(m.active_requests, 0);
    // Again without a new request: the same list, nothing waited for.
    const OutputMaps again = m.get_outputs();
    EXPECT_EQ(again[0], first[0]);
    ASSERT_EQ(m.get_performance_stats().size(), 1u);
    // The next frame: the list handed out before keeps its entries.
    EXPECT_TRUE(m.enqueue(x(3, 4)));
    EXPECT_EQ(first[0]->at("y").data, (std::vector<float>{2, 4}));
    EXPECT_EQ(m.get_outputs()[0]->at("y").data, (std::vector<float>{6, 8}));
}

TEST(IeModule, ClearDropsOutputsButNotRequestsInFlight) {
    auto net = doubler(2);
    Probe m(net);
    m.deploy(2);
    EXPECT_TRUE(m.enqueue(x(1, 1)));
    EXPECT_TRUE(m.enqueue(x(2, 2)));
    EXPECT_FALSE(m.enqueue(x(3, 3)));  // a refused request also empties the lists
    EXPECT_EQ(m.active_requests, 2);
    m.clear();
    const OutputMaps out = m.get_outputs();  // still waits for both, in request order
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->at("y").data, (std::vector<float>{2, 2}));
    EXPECT_EQ(out[1]->at("y").data, (std::vector<float>{4, 4}));
}

TEST(IeModule, AFailedRequestReachesTheWaitAndTheQueueStaysUsable) {
    bool fail = true;
    auto net = std::make_shared<ScriptedNetwork>(
        std::vector<inference::DataInfo>{{"x", {1, 2}}}, std::vector<inference::DataInfo>{{"y", {1, 2}}},
        [&](const InputMap& in) {
            if (fail) throw RuntimeError("the runtime failed");
            return OutputMap{{"y", in.at("x")}};
        });
    Probe m(net);
    m.deploy();
    EXPECT_TRUE(m.enqueue(x(1, 2)));
    EXPECT_EQ(message_of<RuntimeError>([&] { m.get_outputs(); }), "the runtime failed");
    fail = false;
    EXPECT_TRUE(m.enqueue(x(1, 2)));
    EXPECT_EQ(m.get_outputs().size(), 1u);
}

TEST(IeModule, WeightsLieBesideTheDescription) {
    EXPECT_EQ(weights_path("/models/face.xml"), "/models/face.bin");
    EXPECT_EQ(weights_path("/models/face"), "/models/face.bin");
    EXPECT_EQ(weights_path("/models.v2/face.FP32.xml"), "/models.v2/face.FP32.bin");
    const std::string missing = "/nonexistent/face-detection.xml";
    EXPECT_EQ(message_of<FileNotFoundError>([&] { load_iecore("CPU", missing); }),
              "network description not found: " + missing);
}
