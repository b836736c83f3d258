// Hand and pose landmarks per 640x480 frame, oneDNN beside ONNX Runtime and OpenCV dnn on the same
// models: a tracked hand, a hand found by palm detection, a tracked pose, and a pose found by pose
// detection; then each model alone. ONNX Runtime and OpenCV dnn run with 4 threads; oneDNN, on one,
// takes the networks it runs whole (the pose landmark network) and hands the others to ONNX Runtime,
// as the program does.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "body_module/pose_solution.hpp"
#include "common/inference/dnnl_engine.hpp"
#include "common/inference/model_files.hpp"
#include "common/inference/onnxruntime_engine.hpp"
#include "common/inference/opencv_dnn_engine.hpp"
#include "hand_module/hands_solution.hpp"
#include "support/ml_images.hpp"
#include "landmark_models.hpp"

using namespace vexmoro;

namespace {

constexpr int kThreads = 4;

enum class Kind { onednn, onnxruntime, opencv_dnn };
constexpr std::pair<Kind, const char*> kKinds[] = {
    {Kind::onednn, "/onednn"}, {Kind::onnxruntime, "/onnxruntime"}, {Kind::opencv_dnn, "/opencv-dnn"}};

std::shared_ptr<inference::Engine> make_engine(Kind kind) {
    auto ort = std::make_shared<inference::OnnxRuntimeEngine>(kThreads);
    if (kind == Kind::onednn) return std::make_shared<inference::DnnlEngine>(ort);
    if (kind == Kind::onnxruntime) return ort;
    return std::make_shared<inference::OpenCvDnnEngine>(kThreads);
}

const cv::Mat& hand_frame() {
    static cv::Mat frame = test_images::hand_photo();  // 640x480 already
    return frame;
}

const cv::Mat& person_frame() {  // the 512x512 photograph scaled into a 640x480 frame
    static cv::Mat frame = [] {
        cv::Mat photo = test_images::astronaut_photo(), out(480, 640, CV_8UC3, cv::Scalar(128, 128, 128)), small;
        if (photo.empty()) return cv::Mat();
        cv::resize(photo, small, cv::Size(480, 480), 0, 0, cv::INTER_AREA);
        small.copyTo(out(cv::Rect(80, 0, 480, 480)));
        return out;
    }();
    return frame;
}

void hands(benchmark::State& state, Kind kind, bool tracked) {
    if (hand_frame().empty()) return state.SkipWithError("handSrc.jpg missing: run tools/setup.sh");
    HandsOptions o;
    o.max_num_hands = 1;
    o.static_image_mode = !tracked;
    HandsSolution solution(o, make_engine(kind));
    solution.process(hand_frame());
    const int detections = solution.palm_detections_run();
    for (auto _ : state) {
        auto r = solution.process(hand_frame());
        if (r.multi_hand_landmarks.size() != 1) return state.SkipWithError("hand lost");
    }
    if (tracked && solution.palm_detections_run() != detections) state.SkipWithError("tracking did not hold");
}

void pose(benchmark::State& state, Kind kind, bool tracked) {
    if (person_frame().empty()) return state.SkipWithError("astronaut.png missing: run tools/setup.sh");
    PoseOptions o;
    o.static_image_mode = !tracked;
    PoseSolution solution(o, make_engine(kind));
    solution.process(person_frame());
    const int detections = solution.pose_detections_run();
    for (auto _ : state) {
        auto r = solution.process(person_frame());
        if (!r.pose_landmarks) return state.SkipWithError("person lost");
    }
    if (tracked && solution.pose_detections_run() != detections) state.SkipWithError("tracking did not hold");
}

// One model alone on a random input, for the split of a frame's time.
void model(benchmark::State& state, Kind kind, const std::string& stem, std::vector<int64_t> shape,
           std::vector<std::string> outputs) {
    auto engine = make_engine(kind);
    auto m = engine->load(inference::model_file(stem + engine->file_suffix()));
    inference::Tensor input{shape, std::vector<float>(shape[1] * shape[2] * shape[3])};
    cv::randu(cv::Mat(1, static_cast<int>(input.data.size()), CV_32F, input.data.data()), 0.0, 1.0);
    for (auto _ : state) benchmark::DoNotOptimize(m->run({{"input_1", &input}}, outputs));
}

const bool registered = [] {
    struct Case {
        const char* name;
        void (*run)(benchmark::State&, Kind, bool);
        bool tracked;
    } cases[] = {
        {"TrackedHand", hands, true},
        {"HandWithPalmDetection", hands, false},
        {"TrackedPose", pose, true},
        {"PoseWithDetection", pose, false},
    };
    for (const auto& c : cases)
        for (const auto& [kind, suffix] : kKinds) {
            const std::string name = std::string(c.name) + suffix;
            auto run = c.run;
            const bool tracked = c.tracked;
            const Kind k = kind;
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { run(s, k, tracked); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(kind == Kind::opencv_dnn ? 2.0 : 1.0);
        }
    for (const auto& c : bench::landmark_models())
        for (const auto& [kind, suffix] : kKinds) {
            const std::string name = std::string("Model/") + c.stem + suffix;
            const Kind k = kind;
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
                model(s, k, c.stem, c.shape, c.outputs);
            })->Unit(benchmark::kMillisecond)->UseRealTime();
        }
    return true;
}();

}  // namespace
