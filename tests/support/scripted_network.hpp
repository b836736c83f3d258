#pragma once
// A loaded network whose answers a test scripts: it records every input map it is run with and answers
// with a function of it, behind the same calls as the importer's networks.
#include <functional>
#include <mutex>
#include <vector>

#include "common/inference/openvino_runtime.hpp"

namespace vexmoro::testing {

class ScriptedNetwork : public inference::ExecutableNetwork {
public:
    using Answer = std::function<inference::OutputMap(const inference::InputMap&)>;

    ScriptedNetwork(std::vector<inference::DataInfo> inputs, std::vector<inference::DataInfo> outputs, Answer answer,
                    int requests = 1)
        : ExecutableNetwork("scripted.xml", std::move(inputs), std::move(outputs), requests),
          answer_(std::move(answer)) {}
    ~ScriptedNetwork() override { finish_requests(); }

    std::vector<inference::InputMap> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    inference::OutputMap run(const inference::InputMap& inputs, inference::PerfCounts*) override {
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(inputs);
        }
        return answer_(inputs);
    }

    Answer answer_;
    mutable std::mutex mutex_;
    std::vector<inference::InputMap> seen_;
};

}  // namespace vexmoro::testing
