// The gaze pipeline on one 640x480 frame with one face (the astronaut): each of the four stages, the
// eye crops, and the whole chain. Argument 4: ONNX Runtime with 4 intra-op threads per network that
// spin while idle (what makes 4 threads pay off within one frame); argument 1: the default engine
// (one intra-op thread, nothing spinning), what the program runs.
// Then each network's bare run on both runtimes behind the seam, the measurement the choice rests on.
// The landmark network runs with generated weights (its published weights are not at hand here);
// that changes its numbers, not its work.
#include <benchmark/benchmark.h>

#include <memory>
#include <opencv2/imgproc.hpp>

#include "common/inference/onnxruntime_engine.hpp"
#include "common/inference/opencv_dnn_engine.hpp"
#include "eye_module/gaze_main.hpp"
#include "eye_module/gaze_test_networks.hpp"
#include "support/ml_images.hpp"

using namespace vexmoro;
using namespace vexmoro::gaze;

namespace {

const cv::Mat& frame() {  // the 512x512 photograph scaled into a 640x480 frame, blue-green-red
    static cv::Mat f = [] {
        cv::Mat photo = test_images::astronaut_photo(), out(480, 640, CV_8UC3, cv::Scalar(128, 128, 128)), small;
        if (photo.empty()) return cv::Mat();
        cv::cvtColor(photo, photo, cv::COLOR_RGB2BGR);
        cv::resize(photo, small, cv::Size(480, 480), 0, 0, cv::INTER_AREA);
        small.copyTo(out(cv::Rect(80, 0, 480, 480)));
        return out;
    }();
    return f;
}

struct Pipeline {
    testing::GazeTestNetworks networks;
    std::unique_ptr<ProcessOnFrame> driver;
    std::unique_ptr<MouseController> mouse;
    explicit Pipeline(int threads) {
        if (!networks.args) return;
        std::shared_ptr<inference::Engine> engine;
        if (threads > 1)
            engine = std::make_shared<inference::OnnxRuntimeEngine>(
                threads, "", inference::OnnxRuntimeEngine::ConfigEntries{{"session.intra_op.allow_spinning", "1"}});
        driver = std::make_unique<ProcessOnFrame>(*networks.args, engine);
        mouse = std::make_unique<MouseController>(*networks.args);
    }
};

int g_threads = 4;  // the pipeline the running benchmark uses

Pipeline& pipeline() {
    static Pipeline four(4), one(1);
    return g_threads == 4 ? four : one;
}

bool ready(benchmark::State& state) {
    g_threads = int(state.range(0));
    if (frame().empty()) return state.SkipWithError("astronaut.png missing: run tools/setup.sh"), false;
    if (!pipeline().driver) return state.SkipWithError("eye networks missing: run tools/setup.sh"), false;
    state.SetLabel(g_threads == 4 ? "4 threads" : "default engine");
    return true;
}

// The chain up to the stage measured, once, so each stage finds what it needs.
struct Chain {
    std::vector<FaceResult> faces;
    std::vector<float> angles;
    std::vector<LandMarkResult> points;
    std::optional<std::pair<cv::Mat, cv::Mat>> eyes;
};

bool run_chain(Chain& c) {
    ProcessOnFrame& d = *pipeline().driver;
    c.faces = d.face_detector_process(frame());
    if (c.faces.size() != 1) return false;
    const auto head = d.head_position_estimator_process(frame());
    if (!head) return false;
    const auto a = head->angles();
    c.angles.assign(a.begin(), a.end());
    c.points = d.face_landmark_detector_process(frame());
    if (c.points.size() != 1) return false;
    c.eyes = pipeline().mouse->landmarkPostProcessing(frame(), c.points[0], c.faces, frame());
    if (!c.eyes) return false;
    return d.gaze_estimation_process(c.angles, c.eyes->second, c.eyes->first).size() == 1;
}

void BM_FaceStage(benchmark::State& state) {
    if (!ready(state)) return;
    for (auto _ : state)
        if (pipeline().driver->face_detector_process(frame()).size() != 1) return state.SkipWithError("face lost");
}

void BM_HeadPoseStage(benchmark::State& state) {
    Chain c;
    if (!ready(state)) return;
    if (!run_chain(c)) return state.SkipWithError("chain failed");
    for (auto _ : state) benchmark::DoNotOptimize(pipeline().driver->head_position_estimator_process(frame()));
}

void BM_LandmarkStage(benchmark::State& state) {
    Chain c;
    if (!ready(state)) return;
    if (!run_chain(c)) return state.SkipWithError("chain failed");
    for (auto _ : state) benchmark::DoNotOptimize(pipeline().driver->face_landmark_detector_process(frame()));
}

void BM_EyeCropsAndGazeStage(benchmark::State& state) {
    Chain c;
    if (!ready(state)) return;
    if (!run_chain(c)) return state.SkipWithError("chain failed");
    for (auto _ : state) {
        auto eyes = pipeline().mouse->landmarkPostProcessing(frame(), c.points[0], c.faces, frame());
        benchmark::DoNotOptimize(pipeline().driver->gaze_estimation_process(c.angles, eyes->second, eyes->first));
    }
}

void BM_WholeChain(benchmark::State& state) {
    if (!ready(state)) return;
    for (auto _ : state) {
        Chain c;
        if (!run_chain(c)) return state.SkipWithError("chain failed");
    }
}

// Each network alone on its own input size, on ONNX Runtime (1) or OpenCV dnn (0), 4 threads; neither
// spins idle threads.
void BM_Network(benchmark::State& state, const char* which) {
    if (frame().empty() || !pipeline().driver) return state.SkipWithError("eye networks missing: run tools/setup.sh");
    const GazeArgs& args = *pipeline().networks.args;
    const std::string xml = std::string(which) == "face"  ? args.mode_face_detection
                            : std::string(which) == "head" ? args.model_head_position
                            : std::string(which) == "landmarks" ? args.model_landmark_regressor
                                                                : args.model_gaze;
    std::shared_ptr<inference::Engine> engine;
    if (state.range(0)) engine = std::make_shared<inference::OnnxRuntimeEngine>(4);
    else engine = std::make_shared<inference::OpenCvDnnEngine>(4);
    inference::IECore core(engine);
    auto net = core.load_network(core.read_network(xml, weights_path(xml)), "CPU");
    inference::InputMap inputs;
    for (const auto& in : net->input_info())
        inputs[in.name] = inference::Tensor{in.shape, std::vector<float>(size_t(inference::element_count(in.shape)), 90.0f)};
    for (auto _ : state) benchmark::DoNotOptimize(net->infer(inputs));
    state.SetLabel(state.range(0) ? "onnxruntime" : "opencv-dnn");
}

}  // namespace

BENCHMARK(BM_FaceStage)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadPoseStage)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LandmarkStage)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EyeCropsAndGazeStage)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeChain)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Network, face, "face")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Network, head, "head")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Network, landmarks, "landmarks")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Network, gaze, "gaze")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
