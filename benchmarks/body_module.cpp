// The body module's frame at 640x480 with a tracked person (pose tracker, embedding, k-NN over the
// shipped samples, smoothing, trigger squares); the classification of one frame's landmarks alone
// (a body position of the exercise mode over the shipped samples), of one pose and of every frame
// of people exercising and moving about; and the k-NN step alone over 1k and 10k samples.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include "body_module/body_landmark_detector.hpp"
#include "body_module/body_module.hpp"
#include "core/run_context.hpp"
#include "body_module/body_position.hpp"
#include "body_module/classification/pose_classification.hpp"
#include "common/paths.hpp"
#include "tools/body_motion.hpp"
#include "support/figure_renderer.hpp"
#include "tools/config.hpp"

using namespace vexmoro;
namespace fs = std::filesystem;

namespace {

PoseLandmarks read_pose(const std::string& file, int row) {
    std::ifstream in(std::string(VEXMORO_FIXTURES) + "/body/" + file);
    std::string line, v;
    for (int i = 0; i <= row; ++i) std::getline(in, line);
    std::stringstream fields(line);
    std::getline(fields, v, ',');
    PoseLandmarks pose(33);
    for (int i = 0; i < 99 && std::getline(fields, v, ','); ++i) pose[i / 3][i % 3] = std::stof(v);
    return pose;
}

void use_root(const std::string& root) {
    ::setenv("VEXMORO_ROOT", root.c_str(), 1);
    reset_data_path();
    Config::reset_instance();
}

void body_module_frame(benchmark::State& state) {
    use_root(VEXMORO_SOURCE_DIR);
    BodyPosition::load_class_settings(true);
    const cv::Mat frame = testing::render_figure(read_pose("squat_sequence.csv", 12));
    RunContext context;
    auto module = BodyModule::module_class().create(context);
    // The gestures of the exercise mode and of the extremity mode at once.
    for (const char* state_name : {"squat_down", "jumping_jack_open", "arms_up", "walking_left", "walking_right"})
        module->add_gesture(std::string(state_name) + "_state", {Primitive{state_name, true}});
    for (const char* trigger : {"left_hand_up", "right_hand_up", "left_knee_up", "right_knee_up"})
        module->add_gesture(std::string(trigger) + "_extremity", {Primitive{trigger, true}});
    RawData first;
    module->update_and_get_activated_gestures(first, frame);
    if (!first.get_data("body") || first.get_data("body")->size() != 38) return state.SkipWithError("no full pose");
    for (auto _ : state) {
        RawData raw;
        benchmark::DoNotOptimize(module->update_and_get_activated_gestures(raw, frame));
    }
}

// The exercise mode's states and the extremity mode's triggers: the used set of a busy frame.
NameSet exercise_primitives() {
    return {"squat_down", "jumping_jack_open", "arms_up", "walking_left", "walking_right",
            "left_hand_up", "right_hand_up", "left_knee_up", "right_knee_up"};
}

void body_position_classification(benchmark::State& state) {
    use_root(VEXMORO_SOURCE_DIR);
    BodyPosition::load_class_settings(true);
    BodyModule::module_class().pre_initialize();
    auto landmarks = std::make_shared<LandmarkMap>();
    const PoseLandmarks pose = read_pose("heldout/no_equipment/squat_down.csv", 3);
    for (const auto& [name, index] : BodyLandmarkDetector::landmark_table())
        landmarks->set(name, Landmark{pose[index][0], pose[index][1], pose[index][2]});
    for (const auto& [name, index] : BodyLandmarkDetector::extremity_table())
        landmarks->set(name, Landmark{pose[index][0], pose[index][1], pose[index][2]});
    for (auto _ : state) benchmark::DoNotOptimize(BodyPosition(landmarks, exercise_primitives()));
    state.counters["samples"] = static_cast<double>(BodyPosition::pose_classification()->_no_equipment_pose_samples.size());
}

// The exercise mode's classification of every frame of takes of the exercises and of everyday
// movement, from a laptop, a monitor and a TV: a frame's cost over the poses a session brings.
void pose_classification_of_motion(benchmark::State& state) {
    namespace motion = body_motion;
    use_root(VEXMORO_SOURCE_DIR);
    PoseClassification classify;
    std::vector<PoseLandmarks> frames;
    const motion::Placement placements[] = {{1.0, 0, 1.8, 10, 480}, {1.2, -8, 2.4, -20, 520}, {0.6, 4, 3.2, 25, 560}};
    for (int e = 0; e <= static_cast<int>(motion::Exercise::talk_with_hands); ++e)
        for (const motion::Placement& where : placements)
            for (const auto& f : motion::perform(static_cast<motion::Exercise>(e), motion::Performer{}, where, 4).frames)
                frames.push_back(f);
    const std::set<std::string> used = exercise_primitives();
    std::size_t next = 0;
    for (auto _ : state) {
        std::set<std::string> names = used;
        benchmark::DoNotOptimize(classify(frames[next], "no_equipment", &names));
        next = (next + 1) % frames.size();
    }
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["samples"] = static_cast<double>(classify._no_equipment_pose_samples.size());
}

// Reading and embedding the shipped samples of both modes and building their index: the body
// module's set-up.
void pose_classification_set_up(benchmark::State& state) {
    use_root(VEXMORO_SOURCE_DIR);
    std::ostringstream quiet;
    std::streambuf* console = std::cout.rdbuf(quiet.rdbuf());
    for (auto _ : state) benchmark::DoNotOptimize(PoseClassification());
    std::cout.rdbuf(console);
}

// A data folder whose "no_equipment" samples are `count` jittered copies of generated poses.
std::string sample_root(int count) {
    const fs::path root = fs::temp_directory_path() / ("vexmoro_knn_" + std::to_string(::getpid()) + "_" + std::to_string(count));
    const fs::path body = root / "data" / "ml_models" / "body";
    fs::create_directories(body / "no_equipment");
    fs::create_directories(body / "equipment");
    fs::copy_file(fs::path(VEXMORO_SOURCE_DIR) / "data" / "config.json", root / "data" / "config.json",
                  fs::copy_options::overwrite_existing);
    std::mt19937 rng(7);
    std::normal_distribution<float> jitter(0, 3);
    const char* classes[] = {"idle", "squat_down", "jumping_jack_open", "arms_up", "walking_left", "walking_right"};
    for (const char* cls : classes) {
        std::ofstream out(body / "no_equipment" / (std::string(cls) + ".csv"));
        for (int i = 0; i < count / 6; ++i) {
            PoseLandmarks pose = read_pose("heldout/no_equipment/" + std::string(cls) + ".csv", i % 12);
            out << cls << i;
            for (const auto& p : pose) out << "," << p[0] + jitter(rng) << "," << p[1] + jitter(rng) << "," << p[2];
            out << "\n";
        }
    }
    return root.string();
}

void knn(benchmark::State& state) {
    const std::string root = sample_root(static_cast<int>(state.range(0)));
    use_root(root);
    PoseClassification classify;
    const PoseLandmarks live = read_pose("heldout/no_equipment/squat_down.csv", 3);
    std::set<std::string> used = {"squat_down", "jumping_jack_open", "arms_up", "walking_left", "walking_right"};
    for (auto _ : state) benchmark::DoNotOptimize(classify(live, "no_equipment", &used));
    state.counters["samples"] = static_cast<double>(classify._no_equipment_pose_samples.size());
    use_root(VEXMORO_SOURCE_DIR);
    fs::remove_all(root);
}

}  // namespace

BENCHMARK(body_module_frame)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(body_position_classification)->Unit(benchmark::kMicrosecond);
BENCHMARK(pose_classification_of_motion)->Unit(benchmark::kMicrosecond);
BENCHMARK(pose_classification_set_up)->Unit(benchmark::kMillisecond);
BENCHMARK(knn)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
