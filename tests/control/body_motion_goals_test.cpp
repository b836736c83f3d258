// The body modes on the motion people really make at home, played through the program's model
// (support/body_motion, body_motion_scene.hpp): every way of doing the exercises counted, held
// repetitions among them, everyday movement counted as nothing, the walking game's key held from
// the first step to the last.
//
// The people and the placements are drawn in pairs from one numbered list and split in two: the
// even-numbered draws are the tuning half, the odd-numbered the held-out half. The sample
// generator and the settings were tuned on the tuning half only; the held-out half was run only to
// measure. The held-out half's people, builds, camera heights and ways of moving come from ranges
// wider than the sample generator's and the tuning half's, so that what both were made with is not
// what they are judged on. Both halves must meet the goals.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <iostream>
#include <random>
#include <set>
#include <sstream>

#include "body_motion_scene.hpp"

namespace vexmoro {
namespace {

using namespace body_motion;

enum class Half { tuning, held_out };

const char* name_of(Half half) { return half == Half::tuning ? "tuning half" : "held-out half"; }
void PrintTo(Half half, std::ostream* os) { *os << name_of(half); }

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

// A person: the tuning half about as tall and as built as the people the samples were made from,
// the held-out half from further apart, and moving more unlike them (the trunk's lean and the
// knees in a squat, the arms' swing, the feet apart, the shin under a lifted knee).
Performer person(Draw& u, Half half) {
    const bool wide = half == Half::held_out;
    Performer p;
    p.height = wide ? u(1.45, 2.03) : u(1.52, 1.95);
    p.legs = wide ? u(0.9, 1.1) : u(0.94, 1.06);
    p.shoulders = wide ? u(0.86, 1.14) : u(0.92, 1.08);
    p.tempo = wide ? u(0.75, 1.35) : u(0.85, 1.2);
    p.depth = wide ? u(0.85, 1.15) : u(0.9, 1.1);
    p.arms = static_cast<Arms>(u.rng() % 4);  // hanging, forward, on the hips, crossed
    p.seed = u.rng();
    p.lean = wide ? u(0.6, 1.4) : u(0.85, 1.15);
    p.knees_out = wide ? u(0.3, 1.8) : u(0.8, 1.2);
    p.arm_swing = wide ? u(0.3, 1.6) : u(0.8, 1.2);
    p.stance = wide ? u(-0.03, 0.1) : u(0, 0.04);
    p.shin_back = wide ? u(0, 30) : u(8, 16);
    return p;
}

// The tuning half's webcams stand on a desk, a monitor or under a TV; the held-out half's
// anywhere from 0.4 to 1.8 m high (the samples were made from 0.45 to 1.7 m), pointed at any
// part of the person's middle, with a wider choice of lenses.
Placement placement(Draw& u, Half half, double turn) {
    Placement p;
    double aim = 0.9, off_aim = 4;
    if (half == Half::held_out) {
        p = {u(0.4, 1.8), 0, u(1.6, 3.6), turn, u(420, 680)};
        aim = u(0.6, 1.3);
        off_aim = 6;
    } else {
        switch (static_cast<Mount>(u.rng() % 3)) {
            case Mount::laptop: p = {u(0.95, 1.05), 0, u(1.6, 2.0), turn, u(440, 520)}; break;
            case Mount::monitor: p = {u(1.1, 1.3), 0, u(2.0, 2.6), turn, u(460, 560)}; break;
            case Mount::tv: p = {u(0.5, 0.9), 0, u(2.5, 3.5), turn, u(480, 620)}; break;
        }
    }
    p.pitch = std::atan2(aim - p.height, p.distance) * 180 / M_PI + u(-off_aim, off_aim);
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

Drawn drawn_take(Exercise exercise, int repetitions, Draw& u, Half half, const Shape& shape) {
    Drawn d;
    d.who = person(u, half);
    shape(d.who, u);
    const double turn = u(-30, 30);
    for (int attempt = 0; attempt < 60; ++attempt) {
        d.where = placement(u, half, turn);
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

// The walking key "w", as its scan code. Every other key of a body game steers or is a button.
constexpr uint16_t kWalkingKey = 17;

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

// The presses of every key but the walking key.
int other_presses(const testing::MotionRun& run, double end) {
    std::set<uint16_t> scans;
    for (const auto& k : run.keys)
        if (k.scan != kWalkingKey) scans.insert(k.scan);
    int presses = 0;
    for (uint16_t scan : scans) presses += static_cast<int>(spans_of(run, scan, end).size());
    return presses;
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

// A test name from a label: letters and digits, the rest one underscore.
std::string test_name(const std::string& label) {
    std::string out;
    for (char c : label) {
        if (std::isalnum(static_cast<unsigned char>(c))) out += c;
        else if (!out.empty() && out.back() != '_') out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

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
    // Still short of a goal on one half or both: it runs on request, not with the tests.
    bool falls_short = false;
};

const std::vector<ExerciseRow>& exercise_rows() {
    static const std::vector<ExerciseRow> rows = {
        {"squat, hands behind the head, elbows wide, knee bend 70-125 degrees", Exercise::squat, "body_exercise",
         "squat", 5,
         [](Performer& p, Draw& u) {
             p.arms = Arms::behind_head;
             p.depth = u(0.4, 1.3);
         }},
        {"half squat (about 70 degrees of knee bend)", Exercise::squat, "body_exercise", "squat", 5,
         [](Performer& p, Draw& u) {
             p.depth = u(0.34, 0.46);
             p.arms = static_cast<Arms>(u.rng() % 6);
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
        {"squat, hands behind the head, elbows forward, knee bend 70-125 degrees", Exercise::squat,
         "body_exercise", "squat", 5,
         [](Performer& p, Draw& u) {
             p.arms = Arms::behind_head_elbows_forward;
             p.depth = u(0.4, 1.3);
         }},
        {"arm raises held up for 3-10 s", Exercise::arm_raise, "body_exercise", "arm_raise", 3,
         [](Performer& p, Draw& u) { p.hold = u(3, 10); }},
        {"squats held at the bottom for 3-10 s", Exercise::squat, "body_exercise", "squat", 3,
         [](Performer& p, Draw& u) {
             p.depth = u(0.5, 1.2);
             p.arms = static_cast<Arms>(u.rng() % 6);
             p.hold = u(3, 10);
         }},
        {"jumping jacks, the arms opening in a V, one foot further out than the other", Exercise::jumping_jack,
         "body_exercise", "jumping_jack", 5,
         [](Performer& p, Draw& u) {
             p.arms_top = u(0.78, 0.95);
             p.jack_skew = u(-0.4, 0.4);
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

// Draw `k` of exercise row `row_number` (from 1).
Drawn exercise_take(const ExerciseRow& row, int row_number, Half half, int k) {
    Draw u = draw_of(static_cast<uint32_t>(row_number), half, k);
    Drawn d = drawn_take(row.exercise, row.repetitions, u, half, row.shape);
    if (row.ankles_at_edge) {
        d.where = ankles_at_the_edge(d.who, u(-30, 30), u(480, 520));
        d.take = perform(row.exercise, d.who, d.where, row.repetitions, 1.5, u.rng());
    }
    return d;
}

void exercise_row_meets_the_goals(Half half, int row_number) {
    const ExerciseRow& row = exercise_rows()[static_cast<std::size_t>(row_number - 1)];
    int done = 0, counted = 0, false_counts = 0;
    double bend = 0, flexion = 0;
    for (int k = 0; k < kExerciseTakes; ++k) {
        const Drawn d = exercise_take(row, row_number, half, k);
        if (!row.ankles_at_edge) {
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
    std::cout << name_of(half) << " | " << row.mode << " | " << row.label << " | counted " << counted << " / " << done
              << " (" << percent(counted, done) << "), " << false_counts
              << " counts on other counters or beyond the repetitions | knee bend " << std::lround(bend)
              << ", hip flexion " << std::lround(flexion) << " degrees on average" << std::endl;
    EXPECT_GE(counted * 100, done * 95) << row.label;
    EXPECT_LE(false_counts * 20, done) << row.label;
}

// ---------------------------------------------------------------------------------------------
// Everyday movement in the body modes: no counter rises; in the body games no key goes down
// (walking past may press the walking key, as a walk may) and no steering circle is reached.

struct EverydayRow {
    Exercise exercise;
    int repetitions;
    Shape shape;
    const char* how = "";  // said after the movement's name
};

const std::vector<EverydayRow>& everyday_rows() {
    static const std::vector<EverydayRow> rows = {
        {Exercise::sit_on_chair, 1, [](Performer& p, Draw& u) { p.seated = u(1.5, 8); }},
        {Exercise::sit_on_sofa, 1, [](Performer& p, Draw& u) { p.seated = u(1.5, 8); }},
        {Exercise::bend_forward, 3, [](Performer& p, Draw& u) { p.depth = u(0.85, 1.1); }},
        {Exercise::walk_past, 1, [](Performer&, Draw&) {}},
        {Exercise::turn_round, 2, [](Performer&, Draw&) {}},
        {Exercise::scratch_head, 3, [](Performer&, Draw&) {}},
        {Exercise::lean_sideways, 4, [](Performer& p, Draw& u) { p.depth = u(0.7, 1.2); }},
        {Exercise::stretch_sideways, 4, [](Performer& p, Draw& u) { p.depth = u(0.7, 1.2); }},
        {Exercise::talk_with_hands, 0, [](Performer&, Draw&) {}},
        {Exercise::stand_still, 0, [](Performer& p, Draw&) { p.arms = Arms::behind_head; }, ", at last hands behind the head"},
        {Exercise::stand_still, 0, [](Performer& p, Draw&) { p.arms = Arms::behind_head_elbows_forward; },
         ", at last hands behind the head, elbows forward"},
    };
    return rows;
}

constexpr int kEverydayTakes = 8;

// Draw `k` of everyday row `row_number` (from 1).
Drawn everyday_take(const EverydayRow& row, int row_number, Half half, int k) {
    Draw u = draw_of(static_cast<uint32_t>(100 + row_number), half, k);
    return drawn_take(row.exercise, row.repetitions, u, half, row.shape);
}

// The body modes and what each counts: the counters of the exercise display, or the keys of a
// body game.
struct BodyMode {
    const char* name;
    std::vector<std::string> counters;  // none: a body game
};

// The body games: the walking game and every shooter and gamepad mode.
const char* const kWalkingGames[] = {"body_walking", "body_shooter", "body_shooter_left", "body_gamepad"};

const std::vector<BodyMode>& body_modes() {
    static const std::vector<BodyMode> modes = [] {
        std::vector<BodyMode> m = {{"body_exercise", kExercises}, {"body_weights", {"lateral_raise"}}};
        for (const char* game : kWalkingGames) m.push_back({game, {}});
        return m;
    }();
    return modes;
}

bool seated_or_still(Exercise e) {
    return e == Exercise::sit_on_chair || e == Exercise::sit_on_sofa || e == Exercise::stand_still;
}

void everyday_movement_counts_nothing(Half half, const BodyMode& mode) {
    const bool game = mode.counters.empty();
    int takes = 0, false_counts = 0;
    double still_key_seconds = 0;
    int row_number = 0;
    for (const EverydayRow& row : everyday_rows()) {
        ++row_number;
        int row_false = 0;
        double row_key_seconds = 0;
        for (int k = 0; k < kEverydayTakes; ++k) {
            const Drawn d = everyday_take(row, row_number, half, k);
            if (row.exercise != Exercise::walk_past) {
                ASSERT_TRUE(d.take.framed) << name_of(row.exercise) << ": no placement shows the person";
            }
            const testing::MotionRun run = testing::play_motion(d.take, mode.name);
            const double end = static_cast<double>(d.take.frames.size()) / kFps;
            int take_false = 0;
            if (game) {
                const KeySpans walking = spans_of(run, kWalkingKey, end);
                if (row.exercise != Exercise::walk_past) take_false += static_cast<int>(walking.size());
                take_false = std::max(take_false + other_presses(run, end), run.steering);
                if (seated_or_still(row.exercise)) row_key_seconds += seconds_down(walking);
            } else {
                for (const auto& name : mode.counters) take_false += shown_count(run, name);
            }
            if (take_false)
                std::cout << "  " << mode.name << ", " << name_of(row.exercise) << ": shown " << run.counters.repr()
                          << ", steering circles reached " << run.steering << ", " << d.where.label() << std::endl;
            row_false += take_false;
            ++takes;
        }
        false_counts += row_false;
        still_key_seconds += row_key_seconds;
        std::cout << name_of(half) << " | " << mode.name << " | " << name_of(row.exercise) << row.how << " | "
                  << row_false << " false counts in " << kEverydayTakes << " takes";
        if (game && row_key_seconds > 0) std::cout << ", walking key down " << row_key_seconds << " s";
        std::cout << std::endl;
    }
    std::cout << name_of(half) << " | " << mode.name << " | everyday movement | " << false_counts << " false counts in "
              << takes << " takes" << std::endl;
    EXPECT_LE(false_counts * 20, takes) << mode.name;
    if (game) {
        EXPECT_EQ(still_key_seconds, 0.0) << "walking key down while seated or standing still";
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

// Draw `k` of step row `row_number` (from 1).
Drawn step_take(const StepRow& row, int row_number, Half half, int k) {
    Draw u = draw_of(static_cast<uint32_t>(200 + row_number), half, k);
    return drawn_take(Exercise::step_in_place, 16, u, half, [&row](Performer& p, Draw& v) {
        p.depth = 1;
        p.step_flexion = v(row.lo_flexion, row.hi_flexion);
        p.steps_per_second = v(0.8, 1.8);
    });
}

void walking_key_holds_from_the_first_step_to_the_last(Half half, const char* mode) {
    int row_number = 0;
    int goal_takes = 0, goal_held = 0;
    for (const StepRow& row : kStepRows) {
        ++row_number;
        int held = 0, late = 0, steering = 0;
        double flexion = 0;
        for (int k = 0; k < kStepTakes; ++k) {
            const Drawn d = step_take(row, row_number, half, k);
            ASSERT_TRUE(d.take.framed);
            flexion += d.take.hip_flexion / kStepTakes;
            const testing::MotionRun run = testing::play_motion(d.take, mode);
            const double end = static_cast<double>(d.take.frames.size()) / kFps;
            const KeySpans walking = spans_of(run, kWalkingKey, end);
            const double first_end = d.take.moves.front()[1], last_end = d.take.moves.back()[1];
            // One press that came during the first step and lasted to the end of the last.
            bool whole = false;
            for (const auto& span : walking) {
                if (span[0] <= first_end && span[1] >= last_end) whole = walking.size() == 1;
            }
            const bool up_soon =
                !walking.empty() && walking.back()[1] <= last_end + run.release_interval + 1.5 / kFps;
            held += whole;
            late += whole && !up_soon;
            steering = std::max(steering + other_presses(run, end), run.steering);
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
        std::cout << name_of(half) << " | " << mode << " | 16 " << row.label << " | walking key down without a gap in "
                  << held << " / " << kStepTakes << " takes, up later than the release interval after the last step in " << late
                  << ", other keys " << steering << " | hip flexion " << std::lround(flexion)
                  << " degrees on average" << std::endl;
        EXPECT_EQ(steering, 0) << row.label;
    }
    std::cout << name_of(half) << " | " << mode << " | steps of 40 degrees and more | held without a gap and let go "
              << "in time in " << goal_held << " / " << goal_takes << " takes (" << percent(goal_held, goal_takes) << ")"
              << std::endl;
    EXPECT_GE(goal_held * 100, goal_takes * 95);
}

// ---------------------------------------------------------------------------------------------
// One test per exercise row, per body mode and per body game, so that they run side by side.

class ExerciseRowGoal : public ::testing::TestWithParam<std::tuple<Half, int>> {};
TEST_P(ExerciseRowGoal, IsCounted) { exercise_row_meets_the_goals(std::get<0>(GetParam()), std::get<1>(GetParam())); }

class EverydayGoal : public ::testing::TestWithParam<std::tuple<Half, int>> {};
TEST_P(EverydayGoal, CountsNothing) {
    everyday_movement_counts_nothing(std::get<0>(GetParam()), body_modes()[static_cast<std::size_t>(std::get<1>(GetParam()))]);
}

class WalkingKeyGoal : public ::testing::TestWithParam<std::tuple<Half, int>> {};
TEST_P(WalkingKeyGoal, HoldsFromTheFirstStepToTheLast) {
    walking_key_holds_from_the_first_step_to_the_last(std::get<0>(GetParam()), kWalkingGames[std::get<1>(GetParam())]);
}

std::string exercise_row_name(const ::testing::TestParamInfo<std::tuple<Half, int>>& info) {
    return test_name(exercise_rows()[static_cast<std::size_t>(std::get<1>(info.param) - 1)].label);
}
std::string mode_name(const ::testing::TestParamInfo<std::tuple<Half, int>>& info) {
    return body_modes()[static_cast<std::size_t>(std::get<1>(info.param))].name;
}
std::string game_name(const ::testing::TestParamInfo<std::tuple<Half, int>>& info) {
    return kWalkingGames[std::get<1>(info.param)];
}

const int kBodyModeCount = static_cast<int>(body_modes().size());
constexpr int kWalkingGameCount = static_cast<int>(std::size(kWalkingGames));

// The numbers (from 1) of the rows that meet their goals on both halves, or of those that do not.
std::vector<int> row_numbers(bool met) {
    std::vector<int> numbers;
    for (std::size_t i = 0; i < exercise_rows().size(); ++i)
        if (exercise_rows()[i].falls_short != met) numbers.push_back(static_cast<int>(i) + 1);
    return numbers;
}

// The suites of a half. What meets its goals has a name of its own, so that it runs with the tests;
// the exercise rows that still fall short run on request.
#define VEXMORO_GOAL_HALF(Name, MetName, half)                                                                        \
    INSTANTIATE_TEST_SUITE_P(MetName, ExerciseRowGoal,                                                                \
                             ::testing::Combine(::testing::Values(half), ::testing::ValuesIn(row_numbers(true))),     \
                             exercise_row_name);                                                                       \
    INSTANTIATE_TEST_SUITE_P(Name, ExerciseRowGoal,                                                                   \
                             ::testing::Combine(::testing::Values(half), ::testing::ValuesIn(row_numbers(false))),    \
                             exercise_row_name);                                                                       \
    INSTANTIATE_TEST_SUITE_P(MetName, EverydayGoal,                                                                   \
                             ::testing::Combine(::testing::Values(half), ::testing::Range(0, kBodyModeCount)),        \
                             mode_name);                                                                               \
    INSTANTIATE_TEST_SUITE_P(MetName, WalkingKeyGoal,                                                                 \
                             ::testing::Combine(::testing::Values(half), ::testing::Range(0, kWalkingGameCount)),     \
                             game_name)

// Both halves' everyday movement and walking key meet their goals in every body mode and game, and
// so does every exercise row.
VEXMORO_GOAL_HALF(DISABLED_TuningHalf, TuningHalf, Half::tuning);
// Held back: run only to measure, never to tune.
VEXMORO_GOAL_HALF(DISABLED_HeldOutHalf, HeldOutHalf, Half::held_out);

}  // namespace
}  // namespace vexmoro
