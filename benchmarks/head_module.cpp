// Head module timings on one 640x480 camera frame with a face: the whole per-frame work (the face
// followed from the last frame's points: the check that it is still there, 68 points from the
// pixels they read, biometrics and primitives) and its parts, with dlib's detector and predictor as
// they come beside ours, which give the same faces and points.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "head_module/contrast_equaliser.hpp"
#include "head_module/face_finder.hpp"
#include "head_module/head_biometrics.hpp"
#include "head_module/head_landmark_detector.hpp"
#include "head_module/head_position.hpp"

namespace {

using namespace vexmoro;

cv::Mat frame_640x480() {
    cv::Mat face = cv::imread(std::string(VEXMORO_FIXTURES) + "/head/astronaut_face.png", cv::IMREAD_COLOR);
    cv::Mat frame;
    cv::resize(face, frame, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
    return frame;
}

HeadLandmarkDetector& detector() {
    static HeadLandmarkDetector* d = [] {
        setenv("VEXMORO_ROOT", VEXMORO_SOURCE_DIR, 1);
        return new HeadLandmarkDetector();
    }();
    return *d;
}

const NameSet kUsed{"nose_point", "smiling", "open_mouth", "raise_eye_brow", "nose_left", "nose_right"};

// Everything the head module does for a frame.
void BM_HeadFrame(benchmark::State& state) {
    auto& d = detector();
    const cv::Mat frame = frame_640x480();
    for (auto _ : state) {
        RawData raw;
        d.get_raw_data(raw, frame);
        HeadPosition position(raw.get_data("head"), kUsed);
        benchmark::DoNotOptimize(position.get_primitive("nose_point"));
    }
}
BENCHMARK(BM_HeadFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with dlib's detector called as it is.
void BM_HeadFramePlainDetector(benchmark::State& state) {
    auto& d = detector();
    const cv::Mat frame = frame_640x480();
    for (auto _ : state) {
        const cv::Mat prepared = d._process_frame(frame);
        const auto faces = d.detector->detect_plain(prepared);
        RawData raw;
        if (!faces.empty()) {
            const auto points = d.predictor->predict(prepared, faces.front());
            for (int i = 0; i < 68; ++i)
                raw.add_landmark("head", std::to_string(i),
                                 Landmark{static_cast<double>(points[i][0]), static_cast<double>(points[i][1])});
            d._add_normalized_nose_point(raw, points);
        }
        HeadPosition position(raw.get_data("head"), kUsed);
        benchmark::DoNotOptimize(position.get_primitive("nose_point"));
    }
}
BENCHMARK(BM_HeadFramePlainDetector)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrepareFrame(benchmark::State& state) {
    auto& d = detector();
    const cv::Mat frame = frame_640x480();
    for (auto _ : state) benchmark::DoNotOptimize(d._process_frame(frame));
}
BENCHMARK(BM_PrepareFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FaceDetection(benchmark::State& state) {
    auto& d = detector();
    const cv::Mat prepared = d._process_frame(frame_640x480());
    FaceFinder finder(static_cast<unsigned>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(finder.detect(prepared));
}
BENCHMARK(BM_FaceDetection)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FaceDetectionPlain(benchmark::State& state) {
    auto& d = detector();
    const cv::Mat prepared = d._process_frame(frame_640x480());
    for (auto _ : state) benchmark::DoNotOptimize(d.detector->detect_plain(prepared));
}
BENCHMARK(BM_FaceDetectionPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_68Points(benchmark::State& state) {
    auto& d = detector();
    const cv::Mat prepared = d._process_frame(frame_640x480());
    const auto face = d.detector->detect(prepared).at(0);
    for (auto _ : state) benchmark::DoNotOptimize(d.predictor->predict(prepared, face));
}
BENCHMARK(BM_68Points)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_68PointsPlain(benchmark::State& state) {
    auto& d = detector();
    const cv::Mat prepared = d._process_frame(frame_640x480());
    const auto face = d.detector->detect(prepared).at(0);
    d.predictor->predict_plain(prepared, face);  // loads dlib's own predictor
    for (auto _ : state) benchmark::DoNotOptimize(d.predictor->predict_plain(prepared, face));
}
BENCHMARK(BM_68PointsPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 68 points from the grey frame, equalising only the pixels they read.
void BM_68PointsEqualisingTheirPixels(benchmark::State& state) {
    auto& d = detector();
    const cv::Mat frame = frame_640x480();
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    const auto face = d.detector->detect(d._process_frame(frame)).at(0);
    ContrastEqualiser equaliser(2.0, cv::Size(8, 8));
    for (auto _ : state) {
        equaliser.reset(grey);
        benchmark::DoNotOptimize(d.predictor->predict(equaliser, face));
    }
}
BENCHMARK(BM_68PointsEqualisingTheirPixels)->Unit(benchmark::kMillisecond)->UseRealTime();

// The check, in every followed frame, that the face is still there.
void BM_FaceStillThere(benchmark::State& state) {
    auto& d = detector();
    const cv::Mat frame = frame_640x480();
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    const FaceRect face = d.detector->detect(d._process_frame(frame)).at(0);
    for (auto _ : state) benchmark::DoNotOptimize(d.detector->sees_face_at(grey, face));
}
BENCHMARK(BM_FaceStillThere)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BiometricsAndPrimitives(benchmark::State& state) {
    auto& d = detector();
    RawData raw;
    d.get_raw_data(raw, frame_640x480());
    for (auto _ : state) {
        HeadPosition position(raw.get_data("head"), kUsed);
        benchmark::DoNotOptimize(position.get_primitive("smiling"));
    }
}
BENCHMARK(BM_BiometricsAndPrimitives)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The search near a face seen before, as the head detector runs it when the followed face was lost.
void BM_FaceSearchNear(benchmark::State& state) {
    auto& d = detector();
    const cv::Mat prepared = d._process_frame(frame_640x480());
    const FaceRect face = d.detector->detect(prepared).at(0);
    const FaceSearch search{cv::Point2d((face.left + face.right) / 2.0, (face.top + face.bottom) / 2.0),
                            static_cast<double>(face.right - face.left)};
    for (auto _ : state) benchmark::DoNotOptimize(d.detector->detect_near(prepared, search));
}
BENCHMARK(BM_FaceSearchNear)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
