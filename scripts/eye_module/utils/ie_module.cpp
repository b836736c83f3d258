/*
 * Loads a network, turns frames into float tensors and runs requests in batches. A Module must be
 * deployed before it can start anything; after that, enqueue fills request slots from 0 upward,
 * and wait collects their results and frees all the slots together. get_outputs includes that
 * wait, so a caller can go straight from enqueue to it.
 */
#include "eye_module/utils/ie_module.hpp"

#include <filesystem>

#include "common/errors.hpp"

namespace vexmoro::gaze {

std::string weights_path(const std::string& net_model_xml_path) {
    return std::filesystem::path(net_model_xml_path).replace_extension(".bin").string();
}

std::shared_ptr<ExecutableNetwork> load_iecore(const std::string& device, const std::string& net_model_xml_path,
                                               std::shared_ptr<inference::Engine> engine) {
    inference::IECore core(std::move(engine));
    const auto network = core.read_network(net_model_xml_path, weights_path(net_model_xml_path));
    return core.load_network(network, device);
}

inference::Tensor to_tensor(const PlanarFrame& frame) {
    inference::Tensor t;
    t.shape = frame.shape();
    const int rows = frame.rows(), cols = frame.cols();
    for (const cv::Mat& image : frame.images) {
        cv::Mat values;
        image.convertTo(values, CV_MAKETYPE(CV_32F, image.channels()));
        std::vector<cv::Mat> planes;
        // Splitting gives the channel-first order: all rows of channel 0, then all of channel 1. A
        // 2 x 2 image with 3 channels adds 12 values, 4 for each channel.
        cv::split(values, planes);
        for (const cv::Mat& plane : planes)
            for (int y = 0; y < rows; ++y) {
                const float* row = plane.ptr<float>(y);
                t.data.insert(t.data.end(), row, row + cols);
            }
    }
    return t;
}

Module::Module(std::shared_ptr<ExecutableNetwork> model) : model(std::move(model)) { clear(); }

void Module::deploy(int queue_size) {
    max_requests = queue_size;
    device_model = std::move(model);
    model = nullptr;
}

bool Module::enqueue(const InputMap& input) {
    clear();
    // Before deploy max_requests is 0, so the call is refused here and the null device_model is
    // not touched.
    if (max_requests <= active_requests) return false;
    device_model->start_async(active_requests, input);
    // Counted only once the start has returned, so a start that throws leaves the slot number
    // free.
    ++active_requests;
    return true;
}

void Module::wait() {
    // With nothing in flight the earlier outputs stay, so get_outputs can be called repeatedly.
    if (active_requests <= 0) return;
    const int count = active_requests;
    // A failed request still ends the batch: the next frame starts afresh instead of finding the queue full.
    active_requests = 0;
    // Sized before the loop: if a request throws, its entry and those after it stay null pointers.
    outputs = OutputMaps(size_t(count));
    perf_stats = PerfStats(size_t(count));
    for (int i = 0; i < count; ++i) {
        auto& request = device_model->request(i);
        request.wait();
        outputs[size_t(i)] = std::make_shared<const OutputMap>(request.outputs());
        perf_stats[size_t(i)] = request.get_perf_counts();
    }
}

OutputMaps Module::get_outputs() {
    wait();
    return outputs;
}

void Module::clear() {
    outputs = OutputMaps();
    perf_stats = PerfStats();
}

std::string Module::first_input() const {
    const auto& inputs = network().input_info();
    if (inputs.empty()) throw IndexError("the network " + network().path() + " has no input");
    return inputs[0].name;
}

std::string Module::first_output() const {
    const auto& outs = network().outputs();
    if (outs.empty()) throw IndexError("the network " + network().path() + " has no output");
    return outs[0].name;
}

}  // namespace vexmoro::gaze
