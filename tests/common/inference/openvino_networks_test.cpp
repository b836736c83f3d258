// The published eye networks through the IR importer, on real photographs: the face detector finds the
// astronaut's face (FP32 and FP16 files agree), the head pose is near frontal for a frontal face and
// turns sign with the mirror image, the gaze follows the eye crops. Networks of which only the
// description exists run with generated weights and give outputs of the right shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgproc.hpp>

#include "common/inference/model_files.hpp"
#include "common/inference/openvino_runtime.hpp"
#include "support/ml_images.hpp"

using namespace vexmoro;
using namespace vexmoro::inference;
namespace fs = std::filesystem;

namespace {

const std::string kSource = VEXMORO_SOURCE_DIR;

// The network's files where setup installs them; empty when they are not there.
std::string network_xml(const std::string& name, const std::string& precision = "FP32") {
    const std::string path = model_file("eye/intel/" + name + "/" + precision + "/" + name + ".xml");
    return fs::exists(path) ? path : "";
}

std::string bin_of(const std::string& xml) { return xml.substr(0, xml.size() - 4) + ".bin"; }

#define NETWORK_OR_SKIP(var, ...)                                                              \
    const std::string var = network_xml(__VA_ARGS__);                                         \
    if (var.empty()) GTEST_SKIP() << "the published eye networks are not installed (setup)";

std::shared_ptr<ExecutableNetwork> load(const std::string& xml) {
    IECore core;
    return core.load_network(core.read_network(xml, bin_of(xml)), "CPU");
}

// A blue-green-red image as the network's planar input of the given size.
Tensor planar(const cv::Mat& bgr, int width, int height) {
    cv::Mat sized;
    cv::resize(bgr, sized, {width, height});
    Tensor t{{1, 3, height, width}, std::vector<float>(size_t(3 * width * height))};
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) t.data[size_t((c * height + y) * width + x)] = sized.at<cv::Vec3b>(y, x)[c];
    return t;
}

cv::Mat astronaut_bgr() {
    cv::Mat rgb = test_images::astronaut_photo(), bgr;
    if (!rgb.empty()) cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

cv::Mat mirrored(const cv::Mat& m) {
    cv::Mat out;
    cv::flip(m, out, 1);
    return out;
}

struct Angles {
    float yaw, pitch, roll;
};

Angles head_angles(ExecutableNetwork& net, const cv::Mat& face) {
    const auto out = net.infer({{"data", planar(face, 60, 60)}});
    return {out.at("angle_y_fc").data[0], out.at("angle_p_fc").data[0], out.at("angle_r_fc").data[0]};
}

// The astronaut's face, about as the face stage cuts it (box widened by 15 %).
const cv::Rect kFace(173, 47, 104, 140);

}  // namespace

TEST(OpenVinoNetworks, FaceDetectorFindsTheAstronautsFace) {
    NETWORK_OR_SKIP(fp32, "face-detection-retail-0004");
    NETWORK_OR_SKIP(fp16, "face-detection-retail-0004", "FP16");
    const cv::Mat photo = astronaut_bgr();
    ASSERT_FALSE(photo.empty());
    auto a = load(fp32), b = load(fp16);
    EXPECT_EQ(a->input_info()[0].name, "data");
    EXPECT_EQ(a->input_info()[0].shape, (Shape{1, 3, 300, 300}));
    EXPECT_EQ(a->outputs()[0].name, "detection_out");
    for (bool mirror : {false, true}) {
        SCOPED_TRACE(mirror ? "mirrored" : "as taken");
        const cv::Mat image = mirror ? mirrored(photo) : photo;
        const Tensor rows = a->infer({{"data", planar(image, 300, 300)}}).at("detection_out");
        const Tensor rows16 = b->infer({{"data", planar(image, 300, 300)}}).at("detection_out");
        ASSERT_EQ(rows.shape, (Shape{1, 1, 200, 7}));
        const float* best = rows.data.data();
        EXPECT_EQ(best[1], 1.0f);  // the face class
        EXPECT_GT(best[2], 0.99f);
        EXPECT_LT(rows.data[7 + 2], 0.5f);  // one face only
        // In pixels of the 512 x 512 photo: the face spans about x 180-271, y 56-178.
        const float x0 = best[3] * 512, y0 = best[4] * 512, x1 = best[5] * 512, y1 = best[6] * 512;
        const float left = mirror ? 512 - 271 : 180, right = mirror ? 512 - 180 : 271;
        EXPECT_NEAR(x0, left, 8);
        EXPECT_NEAR(x1, right, 8);
        EXPECT_NEAR(y0, 56, 8);
        EXPECT_NEAR(y1, 178, 8);
        for (size_t k = 2; k < 7; ++k) EXPECT_NEAR(rows16.data[k], rows.data[k], 2e-3) << k;
        // The rows end with image id -1 after the last detection, scores in falling order before it.
        size_t last = 0;
        while (last < 200 && rows.data[last * 7] == 0) ++last;
        ASSERT_LT(last, 200u);
        EXPECT_EQ(rows.data[last * 7], -1.0f);
        for (size_t k = 1; k < last; ++k) EXPECT_LE(rows.data[k * 7 + 2], rows.data[(k - 1) * 7 + 2]);
    }
}

TEST(OpenVinoNetworks, HeadPoseIsFrontalForAFrontalFaceAndTurnsWithTheMirror) {
    NETWORK_OR_SKIP(xml, "head-pose-estimation-adas-0001");
    const cv::Mat photo = astronaut_bgr();
    ASSERT_FALSE(photo.empty());
    auto net = load(xml);
    const cv::Mat face = photo(kFace).clone();
    const Angles frontal = head_angles(*net, face);
    EXPECT_LT(std::abs(frontal.yaw), 5);
    EXPECT_LT(std::abs(frontal.pitch), 8);
    EXPECT_LT(std::abs(frontal.roll), 5);

    // Tilted in the image plane: roll; the mirror image tilts the other way.
    cv::Mat tilted;
    cv::warpAffine(face, tilted, cv::getRotationMatrix2D({face.cols / 2.f, face.rows / 2.f}, 20, 1.0), face.size(),
                   cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    const Angles tilt = head_angles(*net, tilted), tilt_mirrored = head_angles(*net, mirrored(tilted));
    EXPECT_LT(tilt.roll, -10);
    EXPECT_GT(tilt_mirrored.roll, 10);

    // One half of the face narrowed, as when the head turns: yaw; mirrored, the other way.
    cv::Mat narrow, turned;
    cv::resize(face(cv::Rect(0, 0, face.cols / 2, face.rows)), narrow, {face.cols * 3 / 10, face.rows});
    cv::hconcat(narrow, face(cv::Rect(face.cols / 2, 0, face.cols - face.cols / 2, face.rows)), turned);
    const Angles turn = head_angles(*net, turned), turn_mirrored = head_angles(*net, mirrored(turned));
    EXPECT_LT(turn.yaw, -8);
    EXPECT_GT(turn_mirrored.yaw, 8);
}

TEST(OpenVinoNetworks, GazeFollowsTheEyeCrops) {
    NETWORK_OR_SKIP(xml, "gaze-estimation-adas-0002");
    const cv::Mat photo = astronaut_bgr();
    ASSERT_FALSE(photo.empty());
    auto net = load(xml);
    EXPECT_EQ(net->outputs()[0].name, "gaze_vector");
    auto gaze = [&](int shift, const std::vector<float>& angles) {
        // Square crops around the two eyes (centres about (205, 101) and (247, 103)), moved by `shift`.
        const cv::Mat left = photo(cv::Rect(229 + shift, 85, 36, 36)), right = photo(cv::Rect(187 + shift, 83, 36, 36));
        const auto out = net->infer({{"left_eye_image", planar(left, 60, 60)},
                                     {"right_eye_image", planar(right, 60, 60)},
                                     {"head_pose_angles", Tensor{{1, 3}, angles}}});
        return out.at("gaze_vector").data;
    };
    const auto still = gaze(0, {0, 0, 0});
    ASSERT_EQ(still.size(), 3u);
    const double norm = std::sqrt(still[0] * still[0] + still[1] * still[1] + still[2] * still[2]);
    EXPECT_GT(norm, 0.5);
    EXPECT_LT(norm, 1.5);
    EXPECT_EQ(gaze(0, {0, 0, 0}), still);  // the same input, the same answer
    // Crops moved to the right put the pupils further left in them: the gaze moves the other way.
    const auto moved = gaze(8, {0, 0, 0});
    EXPECT_GT(std::abs(moved[0] - still[0]), 0.05) << still[0] << " " << moved[0];
    const auto turned_head = gaze(0, {30, 0, 0});
    EXPECT_GT(std::abs(turned_head[0] - still[0]), 0.05) << still[0] << " " << turned_head[0];
}

// Networks of which only the description exists: generated weights (tests/support/ir_weights.py) of the size
// the description needs; the importer must build and run them with the outputs' shapes stated there.
TEST(OpenVinoNetworks, DescriptionsWithoutWeightsBuildAndRun) {
    const fs::path topology = fs::path(kSource) / ".deps" / "openvino" / "topology-only";
    if (!fs::exists(topology)) GTEST_SKIP() << "the network descriptions are not installed (setup)";
    const fs::path dir = fs::temp_directory_path() / ("vexmoro_ir_weights_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Case {
        const char* file;
        int64_t bin_size;
        std::vector<std::pair<std::string, Shape>> outputs;
    } cases[] = {
        {"facial-landmarks-35-adas-0002.FP32.v10", 18381152, {{"align_fc3", {1, 70}}}},
        {"human-pose-estimation-3d.FP32.v10", 20295688,
         {{"features", {1, 57, 32, 56}}, {"heatmaps", {1, 19, 32, 56}}, {"pafs", {1, 38, 32, 56}}}},
        {"head-pose-estimation-adas-0001.FP32.v11", -1,
         {{"angle_p_fc", {1, 1}}, {"angle_r_fc", {1, 1}}, {"angle_y_fc", {1, 1}}}},
        {"gaze-estimation-adas-0002.FP32.v11", -1, {{"gaze_vector", {1, 3}}}},
    };
    IECore core;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path xml = topology / (std::string(c.file) + ".xml"), bin = dir / (std::string(c.file) + ".bin");
        const std::string command = "/usr/bin/python3 " + kSource + "/tests/support/ir_weights.py " + xml.string() + " " +
                                    bin.string() + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        if (c.bin_size > 0) {
            EXPECT_EQ(int64_t(fs::file_size(bin)), c.bin_size);
        }
        auto net = core.load_network(core.read_network(xml.string(), bin.string()), "CPU");
        InputMap inputs;
        for (const auto& in : net->input_info())
            inputs[in.name] = Tensor{in.shape, std::vector<float>(size_t(element_count(in.shape)), 100.0f)};
        const auto out = net->infer(inputs);
        ASSERT_EQ(out.size(), c.outputs.size());
        for (const auto& [name, shape] : c.outputs) {
            ASSERT_TRUE(out.count(name)) << name;
            EXPECT_EQ(out.at(name).shape, shape) << name;
            for (float v : out.at(name).data) ASSERT_TRUE(std::isfinite(v)) << name;
        }
    }
    // The 3D pose network follows the frames' size: 256 rows by 336 columns instead of its 448.
    const fs::path pose = topology / "human-pose-estimation-3d.FP32.v10.xml";
    IENetwork net = core.read_network(pose.string(), (dir / "human-pose-estimation-3d.FP32.v10.bin").string());
    net.reshape({{"data", {1, 3, 256, 336}}});
    auto exec = core.load_network(net, "CPU");
    const auto out = exec->infer({{"data", Tensor{{1, 3, 256, 336}, std::vector<float>(3 * 256 * 336, 50.0f)}}});
    EXPECT_EQ(out.at("heatmaps").shape, (Shape{1, 19, 32, 42}));
    EXPECT_EQ(out.at("pafs").shape, (Shape{1, 38, 32, 42}));
    fs::remove_all(dir);
}
