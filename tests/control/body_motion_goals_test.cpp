// The body modes on the motion people really make at home, played through the program's model
// (support/body_motion, body_motion_scene.hpp): every way of doing the exercises counted, everyday
// movement counted as nothing, the walking game's key held from the first step to the last.
//
// The people and the placements are drawn in pairs from one numbered list and split in two: the
// even-numbered draws are the tuning half, the odd-numbered the held-out half. The sample
// generator and the settings were tuned on the tuning half only; the held-out half is held back
// and was run only to measure. Both halves must meet the goals.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <iostream>
#include <random>
#include <sstream>

#include "body_motion_scene.hpp"

namespace vexmoro {
namespace {

using namespace testing::body_motion;

enum class Half { tuning, held_out };

// Where webcams stand at home (the camera pitched to show the person, who may be turned): a
// laptop on a desk, the top of a monitor, low under a TV.
enum class Mount { laptop, monitor, tv };

struct Draw {
    std::mt19937 rng;
    double operator()(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
};

// Draw number `k` of a row: the tuning half takes the even numbers, the held-out half the odd.
Draw draw_of(uint32_t row_seed, Half half, int k) {
    return Draw{std::mt19937(row_seed * 7919u + static_cast<uint32_t>(2 * k + (half == Half::held_out ? 1 : 0)))};
}

Performer person(Draw& u) {
    Performer p;
    p.height = u(1.52, 1.95);
    p.legs = u(0.94, 1.06);
    p.shoulders = u(0.92, 1.08);
    p.tempo = u(0.85, 1.2);
    p.depth = u(0.9, 1.1);
    p.arms = static_cast<Arms>(u.rng() % 4);  // hanging, forward, on the hips, crossed
    p.seed = u.rng();
    return p;
}

Placement placement(Draw& u, Mount mount, double turn) {
    Placement p;
    switch (mount) {
        case Mount::laptop: p = {u(0.95, 1.05), 0, u(1.6, 2.0), turn, u(440, 520)}; break;
        case Mount::monitor: p = {u(1.1, 1.3), 0, u(2.0, 2.6), turn, u(460, 560)}; break;
        case Mount::tv: p = {u(0.5, 0.9), 0, u(2.5, 3.5), turn, u(480, 620)}; break;
    }
    // Pointed at the middle of the person, give or take.
    p.pitch = std::atan2(0.9 - p.height, p.distance) * 180 / M_PI + u(-4, 4);
    return p;
}

// A take of `exercise` by a drawn person, from a drawn placement that shows the person from head
// to ankles throughout (walking past shows them only for part of the way).
struct Drawn {
    Take take;
    Performer who;
    Placement where;
};

using Shape = std::function<void(Performer&, Draw&)>;

Drawn drawn_take(Exercise exercise, int repetitions, Draw& u, const Shape& shape) {
    Drawn d;
    d.who = person(u);
    shape(d.who, u);
    const Mount mount = static_cast<Mount>(u.rng() % 3);
    const double turn = u(-30, 30);
    for (int attempt = 0; attempt < 60; ++attempt) {
        d.where = placement(u, mount, turn);
        d.take = perform(exercise, d.who, d.where, repetitions, 1.5, u.rng());
        if (d.take.framed || exercise == Exercise::walk_past) break;
    }
    return d;
}

// A counter the display does not show counted nothing.
int shown_count(const testing::MotionRun& run, const std::string& name) {
    return std::max(testing::counter(run, name), 0);
}

const std::vector<std::string>& kExercises = testing::kExerciseCounters;

// The walking key "w" and the three steering keys, as their scan codes.
constexpr uint16_t kWalkingKey = 17;
constexpr uint16_t kSteeringKeys[] = {30, 31, 32};  // a, s, d

// The spans the key was down (from going down from up to going up), seconds from the first frame.
using KeySpans = std::vector<std::array<double, 2>>;

KeySpans spans_of(const testing::MotionRun& run, uint16_t scan, double end) {
    KeySpans s;
    bool is_down = false;
    for (const auto& k : run.keys) {
        if (k.scan != scan) continue;
        const double t = k.frame / kFps;
        if (k.down && !is_down) s.push_back({t, end});
        if (!k.down && is_down) s.back()[1] = t;
        is_down = k.down;
    }
    return s;
}

double seconds_down(const KeySpans& s) {
    double total = 0;
    for (const auto& span : s) total += span[1] - span[0];
    return total;
}

std::string percent(int part, int whole) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(1) << (whole ? 100.0 * part / whole : 100.0) << " %";
    return out.str();
}

const char* name_of(Half half) { return half == Half::tuning ? "tuning half" : "held-out half"; }

// ---------------------------------------------------------------------------------------------
// Exercises: every row of the table and the last round's, in every in-view placement.

struct ExerciseRow {
    const char* label;
    Exercise exercise;
    const char* mode;
    const char* counter;
    int repetitions;
    Shape shape;
    bool ankles_at_edge = false;  // the camera shows the ankles just at the bottom of the picture
};

const std::vector<ExerciseRow>& exercise_rows() {
    static const std::vector<ExerciseRow> rows = {
        {"squat, hands behind the head, any depth", Exercise::squat, "body_exercise", "squat", 5,
         [](Performer& p, Draw& u) {
             p.arms = Arms::behind_head;
             p.depth = u(0.4, 1.3);
         }},
        {"half squat (about 70 degrees of knee bend)", Exercise::squat, "body_exercise", "squat", 5,
         [](Performer& p, Draw& u) {
             p.depth = u(0.34, 0.46);
             p.arms = static_cast<Arms>(u.rng() % 5);
         }},
        {"marching in place, about 52 degrees", Exercise::step_in_place, "body_exercise", "walking", 16,
         [](Performer& p, Draw& u) {
             p.depth = 1;
             p.step_flexion = u(44, 52);
             p.steps_per_second = u(0.8, 1.8);
         }},
        {"light steps in place, about 34 degrees", Exercise::step_in_place, "body_exercise", "walking", 16,
         [](Performer& p, Draw& u) {
             p.depth = 1;
             p.step_flexion = u(29, 34);
             p.steps_per_second = u(1.0, 1.8);
         }},
        {"arm raises at a laptop 1.8 m away, ankles at the picture's edge", Exercise::arm_raise, "body_exercise",
         "arm_raise", 5, [](Performer&, Draw&) {}, true},
        {"squat of 100-125 degrees, arms forward, on the hips, crossed or hanging", Exercise::squat,
         "body_exercise", "squat", 5, [](Performer& p, Draw& u) { p.depth = u(0.85, 1.3); }},
        {"jumping jacks", Exercise::jumping_jack, "body_exercise", "jumping_jack", 5, [](Performer&, Draw&) {}},
        {"arm raises", Exercise::arm_raise, "body_exercise", "arm_raise", 5, [](Performer&, Draw&) {}},
        {"lateral raises", Exercise::lateral_raise, "body_weights", "lateral_raise", 5, [](Performer&, Draw&) {}},
        {"high-knee steps, about 72 degrees", Exercise::step_in_place, "body_exercise", "walking", 16,
         [](Performer& p, Draw& u) {
             p.depth = 1;
             p.step_flexion = u(64, 72);
             p.steps_per_second = u(1.2, 1.8);
         }},
    };
    return rows;
}

// A laptop 1.8 m away on a desk, pitched so that the standing person's ankles lie on the bottom
// edge of the picture (the pose tracker then loses them now and then).
Placement ankles_at_the_edge(const Performer& who, double turn, double focal) {
    Placement p{1.0, 0, 1.8, turn, focal};
    double lo = -30, hi = 10;  // pitch: looking further down shows the ankles higher up
    for (int i = 0; i < 40; ++i) {
        p.pitch = (lo + hi) / 2;
        const Take still = perform(Exercise::stand_still, who, p, 0, 0.0);
        const float ankle = std::max(still.frames[0][27][1], still.frames[0][28][1]);
        (ankle > kHeight - 1.0f ? hi : lo) = p.pitch;
    }
    return p;
}

constexpr int kExerciseTakes = 8;

void exercise_rows_meet_the_goals(Half half) {
    int row_number = 0;
    for (const ExerciseRow& row : exercise_rows()) {
        ++row_number;
        int done = 0, counted = 0, false_counts = 0;
        double bend = 0, flexion = 0;
        for (int k = 0; k < kExerciseTakes; ++k) {
            Draw u = draw_of(static_cast<uint32_t>(row_number), half, k);
            Drawn d = drawn_take(row.exercise, row.repetitions, u, row.shape);
            if (row.ankles_at_edge) {
                d.where = ankles_at_the_edge(d.who, u(-30, 30), u(480, 520));
                d.take = perform(row.exercise, d.who, d.where, row.repetitions, 1.5, u.rng());
            } else {
                ASSERT_TRUE(d.take.framed) << row.label << ": no placement shows the person";
            }
            const testing::MotionRun run = testing::play_motion(d.take, row.mode);
            const std::vector<std::string> names =
                std::string(row.mode) == "body_weights" ? std::vector<std::string>{"lateral_raise"} : kExercises;
            const int n = d.take.repetitions;
            for (const auto& name : names) {
                const int got = shown_count(run, name);
                if (name == row.counter) {
                    done += n;
                    counted += std::min(got, n);
                    false_counts += std::max(got - n, 0);
                } else {
                    false_counts += got;
                }
            }
            bend += d.take.knee_bend / kExerciseTakes;
            flexion += d.take.hip_flexion / kExerciseTakes;
            if (shown_count(run, row.counter) != n)
                std::cout << "  " << row.label << ": " << n << " done, shown " << run.counters.repr() << ", "
                          << d.where.label() << ", knee bend " << d.take.knee_bend << ", hip flexion "
                          << d.take.hip_flexion << std::endl;
        }
        std::cout << name_of(half) << " | " << row.mode << " | " << row.label << " | counted " << counted << " / "
                  << done << " (" << percent(counted, done) << "), " << false_counts
                  << " counts on other counters or beyond the repetitions | knee bend " << std::lround(bend)
                  << ", hip flexion " << std::lround(flexion) << " degrees on average" << std::endl;
        EXPECT_GE(counted * 100, done * 95) << row.label;
        EXPECT_LE(false_counts * 20, done) << row.label;
    }
}

// ---------------------------------------------------------------------------------------------
// Everyday movement in both body modes: no counter rises; in the walking game no key goes down
// (walking past may press the walking key, as a walk may) and no steering circle is reached.

struct EverydayRow {
    Exercise exercise;
    int repetitions;
    Shape shape;
};

const std::vector<EverydayRow>& everyday_rows() {
    static const std::vector<EverydayRow> rows = {
        {Exercise::sit_on_chair, 1, [](Performer& p, Draw& u) { p.seated = u(1.5, 4.5); }},
        {Exercise::sit_on_sofa, 1, [](Performer& p, Draw& u) { p.seated = u(1.5, 4.5); }},
        {Exercise::bend_forward, 3, [](Performer& p, Draw& u) { p.depth = u(0.85, 1.1); }},
        {Exercise::walk_past, 1, [](Performer&, Draw&) {}},
        {Exercise::turn_round, 2, [](Performer&, Draw&) {}},
        {Exercise::scratch_head, 3, [](Performer&, Draw&) {}},
        {Exercise::lean_sideways, 4, [](Performer& p, Draw& u) { p.depth = u(0.7, 1.2); }},
        {Exercise::stretch_sideways, 4, [](Performer& p, Draw& u) { p.depth = u(0.7, 1.2); }},
        {Exercise::talk_with_hands, 0, [](Performer&, Draw&) {}},
        {Exercise::stand_still, 0, [](Performer& p, Draw&) { p.arms = Arms::behind_head; }},
    };
    return rows;
}

constexpr int kEverydayTakes = 8;

void everyday_rows_count_nothing(Half half) {
    for (const char* mode : {"body_exercise", "body_walking"}) {
        const bool game = std::string(mode) == "body_walking";
        int takes = 0, false_counts = 0;
        double still_key_seconds = 0;
        int row_number = 100;
        for (const EverydayRow& row : everyday_rows()) {
            ++row_number;
            int row_false = 0;
            double row_key_seconds = 0;
            for (int k = 0; k < kEverydayTakes; ++k) {
                Draw u = draw_of(static_cast<uint32_t>(row_number), half, k);
                const Drawn d = drawn_take(row.exercise, row.repetitions, u, row.shape);
                if (row.exercise != Exercise::walk_past) {
                    ASSERT_TRUE(d.take.framed) << name_of(row.exercise) << ": no placement shows the person";
                }
                const testing::MotionRun run = testing::play_motion(d.take, mode);
                const double end = static_cast<double>(d.take.frames.size()) / kFps;
                int take_false = 0;
                if (game) {
                    const KeySpans walking = spans_of(run, kWalkingKey, end);
                    if (row.exercise != Exercise::walk_past) take_false += static_cast<int>(walking.size());
                    for (uint16_t key : kSteeringKeys) take_false += static_cast<int>(spans_of(run, key, end).size());
                    take_false = std::max(take_false, run.steering);
                    if (row.exercise == Exercise::sit_on_chair || row.exercise == Exercise::sit_on_sofa ||
                        row.exercise == Exercise::stand_still)
                        row_key_seconds += seconds_down(walking);
                } else {
                    for (const auto& name : kExercises) take_false += shown_count(run, name);
                }
                if (take_false)
                    std::cout << "  " << mode << ", " << name_of(row.exercise) << ": shown " << run.counters.repr()
                              << ", steering circles reached " << run.steering << ", " << d.where.label()
                              << std::endl;
                row_false += take_false;
                ++takes;
            }
            false_counts += row_false;
            still_key_seconds += row_key_seconds;
            std::cout << name_of(half) << " | " << mode << " | " << name_of(row.exercise) << " | " << row_false
                      << " false counts in " << kEverydayTakes << " takes";
            if (game && row_key_seconds > 0) std::cout << ", walking key down " << row_key_seconds << " s";
            std::cout << std::endl;
        }
        std::cout << name_of(half) << " | " << mode << " | everyday movement | " << false_counts
                  << " false counts in " << takes << " takes" << std::endl;
        EXPECT_LE(false_counts * 20, takes) << mode;
        if (game) {
            EXPECT_EQ(still_key_seconds, 0.0) << "walking key down while seated or standing still";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The walking game: 16 steps in place at the paces people walk at, the key held from the first
// step to the last and let go soon after.

struct StepRow {
    const char* label;
    double lo_flexion, hi_flexion;
    bool goal;  // steps of 40 degrees and more must hold the key without a gap
};

const StepRow kStepRows[] = {
    {"steps of 40-50 degrees", 38, 46, true},
    {"steps of 50-65 degrees", 46, 60, true},
    {"high-knee steps", 62, 74, true},
    {"light steps of about 34 degrees", 29, 34, false},
};

constexpr int kStepTakes = 8;

void walking_key_holds_from_the_first_step_to_the_last(Half half) {
    int row_number = 200;
    int goal_takes = 0, goal_held = 0;
    for (const StepRow& row : kStepRows) {
        ++row_number;
        int held = 0, late = 0, steering = 0;
        double flexion = 0;
        for (int k = 0; k < kStepTakes; ++k) {
            Draw u = draw_of(static_cast<uint32_t>(row_number), half, k);
            const Drawn d = drawn_take(Exercise::step_in_place, 16, u, [&row](Performer& p, Draw& v) {
                p.depth = 1;
                p.step_flexion = v(row.lo_flexion, row.hi_flexion);
                p.steps_per_second = v(0.8, 1.8);
            });
            ASSERT_TRUE(d.take.framed);
            flexion += d.take.hip_flexion / kStepTakes;
            const testing::MotionRun run = testing::play_motion(d.take, "body_walking");
            const double end = static_cast<double>(d.take.frames.size()) / kFps;
            const KeySpans walking = spans_of(run, kWalkingKey, end);
            const double first_end = d.take.moves.front()[1], last_end = d.take.moves.back()[1];
            // One press that came during the first step and lasted to the end of the last.
            bool whole = false;
            for (const auto& span : walking) {
                if (span[0] <= first_end && span[1] >= last_end) whole = walking.size() == 1;
            }
            const bool up_soon = !walking.empty() && walking.back()[1] <= last_end + 0.6 + 1.5 / kFps;
            held += whole;
            late += whole && !up_soon;
            for (uint16_t key : kSteeringKeys) steering += static_cast<int>(spans_of(run, key, end).size());
            steering = std::max(steering, run.steering);
            if (!whole || !up_soon) {
                std::cout << "  " << row.label << ", " << d.who.steps_per_second << " steps/s, hip flexion "
                          << d.take.hip_flexion << ", " << d.where.label() << ": first step ends " << first_end
                          << " s, last " << last_end << " s; walking key down";
                for (const auto& span : walking) std::cout << " " << span[0] << "-" << span[1];
                std::cout << std::endl;
            }
        }
        if (row.goal) {
            goal_takes += kStepTakes;
            goal_held += held - late;
        }
        std::cout << name_of(half) << " | body_walking | 16 " << row.label << " | walking key down without a gap in "
                  << held << " / " << kStepTakes << " takes, up later than 0.6 s after the last step in " << late
                  << ", steering keys " << steering << " | hip flexion " << std::lround(flexion)
                  << " degrees on average" << std::endl;
        EXPECT_EQ(steering, 0) << row.label;
    }
    std::cout << name_of(half) << " | body_walking | steps of 40 degrees and more | held without a gap and let go "
              << "in time in " << goal_held << " / " << goal_takes << " takes (" << percent(goal_held, goal_takes) << ")"
              << std::endl;
    EXPECT_GE(goal_held * 100, goal_takes * 95);
}

class BodyMotionGoals : public ::testing::TestWithParam<Half> {};

TEST_P(BodyMotionGoals, EveryExerciseRowIsCounted) { exercise_rows_meet_the_goals(GetParam()); }
TEST_P(BodyMotionGoals, EverydayMovementCountsNothing) { everyday_rows_count_nothing(GetParam()); }
TEST_P(BodyMotionGoals, TheWalkingKeyHoldsFromTheFirstStepToTheLast) {
    walking_key_holds_from_the_first_step_to_the_last(GetParam());
}

// The shipped samples do not meet these goals yet (steps below about 50 degrees, half squats,
// sitting, turning round): the two halves run on request, to measure, with
// --gtest_also_run_disabled_tests --gtest_filter='*BodyMotionGoals*'.
INSTANTIATE_TEST_SUITE_P(DISABLED_TuningHalf, BodyMotionGoals, ::testing::Values(Half::tuning));
// Held back: run only to measure, never to tune.
INSTANTIATE_TEST_SUITE_P(DISABLED_HeldOutHalf, BodyMotionGoals, ::testing::Values(Half::held_out));

}  // namespace
}  // namespace vexmoro
