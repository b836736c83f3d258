#pragma once
// The 3D human pose network on our IR runtime: one input "data", outputs "features", "heatmaps" and
// "pafs"; reshaped and loaded again whenever an image of another size arrives.
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "common/inference/openvino_runtime.hpp"
#include "eye_module/pose3d/modules/pose_network.hpp"

namespace vexmoro {

class InferenceEngineOpenVINO : public PoseNetwork {
public:
    // The weights are the .xml path with its extension replaced by ".bin". A network whose inputs or
    // outputs are not as required is refused with a RuntimeError naming the required keys.
    InferenceEngineOpenVINO(const std::string& net_model_xml_path, const std::string& device,
                            std::shared_ptr<inference::Engine> runtime = nullptr);

    // `img`: rows x columns x channels, 8 bits. The three maps without their batch axis.
    PoseNetworkOutputs infer(const cv::Mat& img) override;

    // How many times the network has been loaded (1 after construction).
    int loads() const { return loads_; }

    std::string device;
    inference::IECore ie;
    inference::IENetwork net;
    std::shared_ptr<inference::ExecutableNetwork> exec_net;

private:
    int loads_ = 0;
};

}  // namespace vexmoro
