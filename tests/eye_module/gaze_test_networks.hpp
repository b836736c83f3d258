#pragma once
// The gaze pipeline's networks for tests and benchmarks. The face, head-pose and gaze networks are the
// published ones that setup installs into the data folder. Of the facial-landmark network only the
// description is at hand, so a stand-in is written: that description with generated weights that
// answer the same points for every face, those of a frontal face (its eye corners where the
// astronaut's eyes are in her face box). It computes as much as the real network.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

#include "eye_module/gaze_main.hpp"

namespace vexmoro::testing {

// Points 0-3: the corners of the two eyes; 4: the nose tip; the rest spread over the lower face.
inline std::string stand_in_landmark_values() {
    std::string values = "0.203,0.384,0.395,0.384,0.616,0.399,0.798,0.399,0.50,0.59";
    for (int i = 5; i < 35; ++i)
        values += "," + std::to_string(0.2 + 0.02 * i) + "," + std::to_string(0.6 + 0.01 * (i % 10));
    return values;
}

// Writes the stand-in landmark network into `dir`, answering `values` (70 fractions: x and y of the
// 35 points) for every face, and gives its description path; empty when the description is not
// installed or the weights cannot be written.
inline std::string write_stand_in_landmarks(const std::filesystem::path& dir,
                                            const std::string& values = stand_in_landmark_values()) {
    const std::string source = VEXMORO_SOURCE_DIR;
    const std::filesystem::path topology =
        std::filesystem::path(source) / ".deps/openvino/topology-only/facial-landmarks-35-adas-0002.FP32.v10.xml";
    if (!std::filesystem::exists(topology)) return "";
    std::filesystem::create_directories(dir);
    const std::filesystem::path xml = dir / "facial-landmarks-35-adas-0002.xml";
    std::filesystem::copy_file(topology, xml, std::filesystem::copy_options::overwrite_existing);
    const std::string command = "/usr/bin/python3 " + source + "/tests/support/ir_weights.py " + xml.string() + " " +
                                (dir / "facial-landmarks-35-adas-0002.bin").string() + " --constant-output " + values + " >&2";
    return std::system(command.c_str()) == 0 ? xml.string() : "";
}

// Writes the 3D pose network's description as `xml`, with generated weights of the right size (the
// same layers and shapes, so the same cost) beside it; false when the description is not installed
// or the weights cannot be written.
inline bool write_generated_pose_network(const std::filesystem::path& xml) {
    const std::string source = VEXMORO_SOURCE_DIR;
    const std::filesystem::path topology =
        std::filesystem::path(source) / ".deps/openvino/topology-only/human-pose-estimation-3d.FP32.v10.xml";
    if (!std::filesystem::exists(topology)) return false;
    std::filesystem::create_directories(xml.parent_path());
    std::filesystem::copy_file(topology, xml, std::filesystem::copy_options::overwrite_existing);
    const std::string command = "/usr/bin/python3 " + source + "/tests/support/ir_weights.py " + xml.string() + " " +
                                std::filesystem::path(xml).replace_extension(".bin").string() + " >&2";
    return std::system(command.c_str()) == 0;
}

// Puts the stand-in landmark network and the 3D pose network with generated weights where the eye
// module reads them in the data folder `data_dir` (the published networks are setup's); false when a
// description is not installed.
inline bool install_generated_eye_networks(const std::filesystem::path& data_dir) {
    return !write_stand_in_landmarks(data_dir / "ml_models/eye/intel/facial-landmarks-35-adas-0002/FP32").empty() &&
           write_generated_pose_network(data_dir /
                                        "ml_models/eye/public/human-pose-estimation-3d-0001/human-pose-estimation-3d.xml");
}

// The pipeline's settings with the stand-in landmark network; nullopt when a network is missing.
struct GazeTestNetworks {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("vexmoro_gaze_networks_" + std::to_string(::getpid()));
    std::optional<gaze::GazeArgs> args;

    GazeTestNetworks() {
        gaze::GazeArgs a;
        for (const auto* path : {&a.mode_face_detection, &a.model_head_position, &a.model_gaze})
            if (!std::filesystem::exists(*path)) return;
        a.model_landmark_regressor = write_stand_in_landmarks(dir);
        if (!a.model_landmark_regressor.empty()) args = a;
    }
    ~GazeTestNetworks() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    GazeTestNetworks(const GazeTestNetworks&) = delete;
    GazeTestNetworks& operator=(const GazeTestNetworks&) = delete;
};

}  // namespace vexmoro::testing
