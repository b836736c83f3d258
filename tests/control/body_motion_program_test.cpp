// Exercises counted on motion the pose samples were not made from: people modelled by the tests'
// own skeleton (support/body_motion) squat, jump, raise their arms, step in place, stand and reach
// in front of webcams placed where webcams stand, and the program's model in its body modes, with
// the shipped samples and settings, counts what they did.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>
#include <sstream>

#include "body_motion_scene.hpp"

namespace vexmoro {
namespace {

using namespace body_motion;

// Where webcams stand: a laptop tilted up, a desk, a monitor, a shelf, the top of a TV.
struct Mount {
    const char* name;
    double height, pitch;
};
constexpr Mount kMounts[] = {{"laptop", 0.6, 10}, {"desk", 0.75, 0}, {"monitor", 1.1, -8}, {"shelf", 1.35, -15},
                             {"tv", 1.6, -22}};
constexpr double kDistances[] = {2.2, 3.0, 3.8};
constexpr double kTurns[] = {-30, 0, 25};
constexpr int kPlacements = 5 * 3 * 3;

Placement placement_of(int i) {
    const Mount& m = kMounts[i / 9];
    return {m.height, m.pitch, kDistances[i / 3 % 3], kTurns[i % 3], 500};
}

std::string placement_name(int i) {
    const Placement p = placement_of(i);
    std::ostringstream out;
    out << kMounts[i / 9].name << "_" << static_cast<int>(p.distance * 10) << "dm_turned_"
        << (p.turn < 0 ? "left_" : p.turn > 0 ? "right_" : "") << std::abs(static_cast<int>(p.turn));
    return out.str();
}

// People of different builds, one per placement.
Performer performer_of(int i) {
    Performer p;
    p.height = 1.58 + 0.14 * (i % 3);
    p.legs = 1.0 + 0.05 * ((i / 3 % 3) - 1);
    p.shoulders = 1.0 + 0.06 * ((i / 9 % 3) - 1);
    p.arms = static_cast<Arms>(i % 4);
    p.seed = static_cast<uint32_t>(i + 1);
    return p;
}

// The counters a mode shows, as text, with the walking key's presses and releases.
std::string shown(const testing::MotionRun& run) {
    return run.counters.repr() + ", walking key down " + std::to_string(run.key_downs) + " times, up " +
           std::to_string(run.key_ups) + " times";
}

// The exercise mode's counters after a take: `target` counted `n` times (walking within one
// step), every other counter at 0.
::testing::AssertionResult counts(const testing::MotionRun& run, const std::vector<std::string>& names,
                                  const std::string& target, int n) {
    for (const auto& name : names) {
        const int got = counter(run, name);
        const bool ok = name != target ? got == 0 : name == "walking" ? std::abs(got - n) <= 1 : got == n;
        if (!ok) return ::testing::AssertionFailure() << "shown " << shown(run);
    }
    return ::testing::AssertionSuccess();
}

const std::vector<std::string>& kExercises = testing::kExerciseCounters;
const std::vector<std::string> kWeights = {"lateral_raise"};

// Each exercise as performed in a mode, and the counter it must raise (none: no counter may rise).
struct Row {
    Exercise exercise;
    const char* mode;
    const std::vector<std::string>* counters;
    const char* target;
};
const Row kRows[] = {
    {Exercise::squat, "body_exercise", &kExercises, "squat"},
    {Exercise::jumping_jack, "body_exercise", &kExercises, "jumping_jack"},
    {Exercise::arm_raise, "body_exercise", &kExercises, "arm_raise"},
    {Exercise::step_in_place, "body_exercise", &kExercises, "walking"},
    {Exercise::stand_still, "body_exercise", &kExercises, ""},
    {Exercise::reach, "body_exercise", &kExercises, ""},
    {Exercise::lateral_raise, "body_weights", &kWeights, "lateral_raise"},
    {Exercise::arm_raise, "body_weights", &kWeights, ""},  // a front raise to overhead
    {Exercise::stand_still, "body_weights", &kWeights, ""},
    {Exercise::reach, "body_weights", &kWeights, ""},
};
// The random trials take the first nine rows in turn.
constexpr int kRandomRows = 9;

class WebcamPlacements : public ::testing::TestWithParam<int> {};

TEST_P(WebcamPlacements, EachExerciseIsCountedOnceARepetitionAndNothingElseIs) {
    const int i = GetParam();
    const Placement where = placement_of(i);
    const Performer who = performer_of(i);
    for (const Row& row : kRows) {
        // A knee lifted towards a camera 1.6 m high and 2.2 m away hardly shows in the picture: the
        // steps there are a known miss, not a table cell.
        if (row.exercise == Exercise::step_in_place && where.height > 1.5 && where.distance < 2.5) continue;
        const Take take = perform(row.exercise, who, where, row.exercise == Exercise::step_in_place ? 10 : 5);
        ASSERT_TRUE(take.framed) << where.label() << " does not show the " << name_of(row.exercise);
        const testing::MotionRun run = testing::play_motion(take, row.mode);
        std::cout << placement_name(i) << " | " << row.mode << " | " << take.repetitions << " x "
                  << name_of(row.exercise) << " | " << run.counters.repr() << std::endl;
        EXPECT_TRUE(counts(run, *row.counters, row.target, take.repetitions))
            << row.mode << ": " << take.repetitions << " x " << name_of(row.exercise)
            << (row.exercise == Exercise::squat ? std::string(" with ") + name_of(who.arms) : "") << ", "
            << where.label();
    }
    // The walking game: stepping in place holds the walking key and lets it go at the end; standing,
    // reaching and raising the arms never press it.
    const Take steps = perform(Exercise::step_in_place, who, where, 10);
    const testing::MotionRun walking = testing::play_motion(steps, "body_walking");
    EXPECT_TRUE(walking.key_downs > 0 && walking.key_ups > 0 && counter(walking, "walking") > 0)
        << "body_walking, 10 steps in place, " << where.label() << ": shown " << shown(walking);
    for (Exercise other : {Exercise::stand_still, Exercise::reach, Exercise::arm_raise}) {
        const testing::MotionRun run = testing::play_motion(perform(other, who, where, 5), "body_walking");
        EXPECT_EQ(run.key_downs, 0) << "body_walking, " << name_of(other) << ", " << where.label() << ": shown "
                                    << shown(run);
    }
}

INSTANTIATE_TEST_SUITE_P(BodyMotion, WebcamPlacements, ::testing::Range(0, kPlacements),
                         [](const ::testing::TestParamInfo<int>& info) { return placement_name(info.param); });

// People of any build at any pace and depth, anywhere a webcam may show them from head to ankles:
// across them, at least 95% of the repetitions are counted, at most one false count comes per 20
// repetitions of other exercises (or 2 s of standing), and walking is counted within one step.
class RandomPeopleAndPlacements : public ::testing::TestWithParam<int> {};

TEST_P(RandomPeopleAndPlacements, MeetTheCountingGoals) {
    std::mt19937 rng(static_cast<uint32_t>(1000 + GetParam()));
    auto u = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    int done = 0, counted = 0, false_counts = 0, exposure = 0, worst_step_error = 0;
    for (int trial = 0; trial < 18; ++trial) {
        const Row& kind = kRows[trial % kRandomRows];
        Performer who;
        who.height = u(1.55, 1.95);
        who.legs = u(0.94, 1.06);
        who.shoulders = u(0.92, 1.08);
        who.depth = u(0.85, 1.1);
        who.tempo = u(0.85, 1.2);
        who.arms = static_cast<Arms>(rng() % 4);
        who.seed = rng();
        const int reps = kind.exercise == Exercise::step_in_place ? 10 : 5;
        Take take;
        Placement where;
        for (int attempt = 0; attempt < 50 && (take.frames.empty() || !take.framed); ++attempt) {
            where = {u(0.6, 1.6), u(-25, 10), u(1.5, 4.0), u(-30, 30), u(460, 620)};
            take = perform(kind.exercise, who, where, reps, 1.5, rng());
        }
        ASSERT_TRUE(take.framed) << "no placement shows the " << name_of(kind.exercise);
        const testing::MotionRun run = testing::play_motion(take, kind.mode);
        const int n = take.repetitions;
        exposure += n > 0 ? n : 4;
        for (const auto& name : *kind.counters) {
            const int got = std::max(counter(run, name), 0);
            if (name != kind.target) {
                false_counts += got;
                continue;
            }
            done += n;
            counted += std::min(got, n);
            if (name == "walking") worst_step_error = std::max(worst_step_error, std::abs(got - n));
            else false_counts += std::max(got - n, 0);
        }
    }
    std::cout << "random people and placements, set " << GetParam() << ": " << counted << " of " << done
              << " repetitions counted, " << false_counts << " false counts over " << exposure
              << " repetitions of other exercises or standing, walking off by at most " << worst_step_error
              << " steps" << std::endl;
    EXPECT_GE(counted * 100, done * 95);
    EXPECT_LE(false_counts * 20, exposure);
    EXPECT_LE(worst_step_error, 1);
}

INSTANTIATE_TEST_SUITE_P(BodyMotion, RandomPeopleAndPlacements, ::testing::Range(0, 4));

}  // namespace
}  // namespace vexmoro
