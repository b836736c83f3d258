#pragma once
// The inference request wrapper the gaze pipeline's four network wrappers share: it holds a loaded
// network, starts requests on it with input maps (numbered 0, 1, ... up to the queue size), waits for
// them in request order and hands back their output maps.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/inference/openvino_runtime.hpp"
#include "eye_module/utils/helper.hpp"

namespace vexmoro::gaze {

using inference::ExecutableNetwork;
using inference::InputMap;
using OutputMaps = std::vector<std::shared_ptr<const OutputMap>>;
using PerfStats = std::vector<std::map<std::string, inference::PerfCount>>;

// Reads the network's description (the .xml) and its weights (the same path ending in ".bin") and loads
// it for `device`, on `engine` (none: the default engine). Errors of the files or the device reach the
// caller.
std::shared_ptr<ExecutableNetwork> load_iecore(const std::string& device, const std::string& net_model_xml_path,
                                               std::shared_ptr<inference::Engine> engine = nullptr);

// The weights path that belongs to a description path: its extension replaced by ".bin" (or ".bin"
// added when the file name has none).
std::string weights_path(const std::string& net_model_xml_path);

// A network input from an image frame: its 8-bit (or other) values as 32-bit floats, channel-first.
inference::Tensor to_tensor(const PlanarFrame& frame);

class Module {
public:
    explicit Module(std::shared_ptr<ExecutableNetwork> model);
    virtual ~Module() = default;

    // Moves the network over for use with `queue_size` requests at a time.
    void deploy(int queue_size = 1);
    // Starts the next request with `input`, or refuses (false) when `max_requests` are in flight; the
    // outputs of the last wait are dropped either way.
    bool enqueue(const InputMap& input);
    // Waits for every request in flight, in request order, and keeps their outputs.
    void wait();
    OutputMaps get_outputs();
    PerfStats get_performance_stats() const { return perf_stats; }
    void clear();

protected:
    std::shared_ptr<ExecutableNetwork> model;         // until deploy
    std::shared_ptr<ExecutableNetwork> device_model;  // from deploy on
    int max_requests = 0;
    int active_requests = 0;
    OutputMaps outputs;
    PerfStats perf_stats;

    // The loaded network, before or after deploy (subclasses read its inputs and outputs).
    const ExecutableNetwork& network() const { return device_model ? *device_model : *model; }
    // Name of the network's first input or output; fails when it has none.
    std::string first_input() const;
    std::string first_output() const;
};

}  // namespace vexmoro::gaze
