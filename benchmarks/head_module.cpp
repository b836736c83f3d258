// Head module timings on one 640x480 camera frame with a face.
#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "head_module/face_finder.hpp"

namespace {

cv::Mat frame_640x480() {
    cv::Mat face = cv::imread(std::string(VEXMORO_FIXTURES) + "/head/astronaut_face.png", cv::IMREAD_COLOR);
    cv::Mat frame;
    cv::resize(face, frame, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
    return frame;
}

cv::Mat grey_640x480() {
    cv::Mat grey;
    cv::cvtColor(frame_640x480(), grey, cv::COLOR_BGR2GRAY);
    return grey;
}

void BM_FaceDetectionPlain(benchmark::State& state) {
    vexmoro::FaceFinder finder;
    const cv::Mat grey = grey_640x480();
    for (auto _ : state) benchmark::DoNotOptimize(finder.detect_plain(grey));
}
BENCHMARK(BM_FaceDetectionPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FaceDetectionThreads(benchmark::State& state) {
    vexmoro::FaceFinder finder(static_cast<unsigned>(state.range(0)));
    const cv::Mat grey = grey_640x480();
    for (auto _ : state) benchmark::DoNotOptimize(finder.detect(grey));
}
BENCHMARK(BM_FaceDetectionThreads)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
