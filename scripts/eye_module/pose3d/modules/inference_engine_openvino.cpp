/*
 * Loads a pose network, checks its input and output names, and turns 8-bit images into its three
 * output maps. The constructor reads, checks and loads the network for the size in its
 * description. infer() compares each image with the current input shape, reshapes and reloads if
 * the size differs, rearranges the pixels plane by plane and strips the batch axis from the
 * answers. A run of images of one size therefore costs no reload, while alternating sizes reload
 * on every call.
 */
#include "eye_module/pose3d/modules/inference_engine_openvino.hpp"

#include <algorithm>
#include <iostream>
#include <set>

#include "common/errors.hpp"

namespace vexmoro {

namespace {

std::string weights_path(const std::string& xml) {
    const auto slash = xml.find_last_of('/');
    const auto dot = xml.find_last_of('.');
    // A dot counts only after the last slash: "a.b/pose" becomes "a.b/pose.bin", while
    // "a/pose.xml" becomes "a/pose.bin".
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_extension ? xml.substr(0, dot) : xml) + ".bin";
}

void check_inputs(const inference::IENetwork& net) {
    if (net.inputs().size() != 1 || net.inputs()[0].name != "data") {
        throw RuntimeError("Demo supports only topologies with the following input key: data");
    }
}

void check_outputs(const inference::IENetwork& net) {
    std::set<std::string> names;
    std::string listed;
    for (const auto& o : net.outputs()) {
        names.insert(o.name);
        listed += (listed.empty() ? "" : ", ") + o.name;
    }
    std::cout << "Network outputs: " << listed << std::endl;
    for (const char* required : {"features", "heatmaps", "pafs"}) {
        if (!names.count(required)) {
            throw RuntimeError("Demo supports only topologies with the following output keys: features, heatmaps, pafs");
        }
    }
}

ChannelMaps without_batch(const inference::Tensor& t, const std::string& name) {
    if (t.shape.size() != 4 || t.shape[0] != 1) {
        throw ValueError("the pose network's output \"" + name + "\" has the shape " + inference::shape_text(t.shape) +
                         ", not 1 x channels x rows x columns");
    }
    ChannelMaps maps(static_cast<int>(t.shape[1]), static_cast<int>(t.shape[2]), static_cast<int>(t.shape[3]));
    // With a batch of 1 the values already lie channel by channel and row by row, as ChannelMaps
    // indexes them, so they are taken over unchanged.
    maps.data = t.data;
    return maps;
}

}  // namespace

InferenceEngineOpenVINO::InferenceEngineOpenVINO(const std::string& net_model_xml_path, const std::string& device_,
                                                 std::shared_ptr<inference::Engine> runtime)
    : device(device_), ie(std::move(runtime)), net(ie.read_network(net_model_xml_path, weights_path(net_model_xml_path))) {
    // The checks come before load_network, so a network with other names is refused before it is
    // loaded.
    check_inputs(net);
    check_outputs(net);
    exec_net = ie.load_network(net, device, 1);
    loads_ = 1;
}

PoseNetworkOutputs InferenceEngineOpenVINO::infer(const cv::Mat& img) {
    if (img.dims != 2 || img.rows == 0 || img.cols == 0 || img.depth() != CV_8U) {
        throw ValueError("the pose network takes an 8-bit image with rows, columns and channels; got " +
                         std::to_string(img.rows) + " x " + std::to_string(img.cols) + " x " +
                         std::to_string(img.channels()));
    }
    const inference::Shape shape = net.input_info()[0].shape;
    if (shape.size() != 4) throw ValueError("the pose network's input \"data\" is not of four dimensions");
    if (shape[2] != img.rows || shape[3] != img.cols) {
        // Batch and channel sizes stay as they are; only rows and columns follow the image. The
        // executable network was made for the old shape and has to be replaced too.
        net.reshape({{"data", {shape[0], shape[1], img.rows, img.cols}}});
        exec_net = ie.load_network(net, device, 1);
        ++loads_;
    }
    // Rows x columns x channels to 1 x channels x rows x columns.
    const int channels = img.channels();
    inference::Tensor input{{1, channels, img.rows, img.cols}, std::vector<float>(size_t(channels) * img.rows * img.cols)};
    for (int y = 0; y < img.rows; ++y) {
        const uchar* row = img.ptr<uchar>(y);
        for (int x = 0; x < img.cols; ++x) {
            for (int c = 0; c < channels; ++c) {
                // Values go over as 0 to 255 without scaling. In a 4 x 5 image with 3 channels,
                // channel 1 at y 1, x 2 moves from place 7 of its row to place (1 * 4 + 1) * 5 + 2
                // = 27.
                input.data[(size_t(c) * img.rows + y) * img.cols + x] = row[x * channels + c];
            }
        }
    }
    const inference::OutputMap out = exec_net->infer({{"data", std::move(input)}});
    return {without_batch(out.at("features"), "features"), without_batch(out.at("heatmaps"), "heatmaps"),
            without_batch(out.at("pafs"), "pafs")};
}

}  // namespace vexmoro
