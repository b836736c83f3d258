// Writes the exercise pose sample tables without equipment ("no_equipment/<class>.csv") from people
// exercising and going about their day (tools/body_motion): every frame of a take is a pose, and
// the phase of the repetition it lies in says its class. A step is a walking pose from half way up
// to its top and back, the bottom of a squat a squat from 60 % of its drop, arms up and a jumping
// jack open at the far tenth of their reach; the standing before a repetition, reaching, sitting,
// bending, turning round, walking past and the rest of everyday movement are idle. Poses between
// (a knee on its way up, a squat on its way down) are left out: they belong to neither class.
//
//   pose_tables --out DIR [--seed N] [--count N] [--list]
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tools/body_motion.hpp"

namespace {

using namespace vexmoro::body_motion;

constexpr double kPi = 3.14159265358979323846;

// What share of the frames of each kind a table keeps: enough of each class near every pose, and
// idle not so many that the search and the loading slow down.
constexpr double kKeepStep = 0.7, kKeepSquat = 0.25, kKeepFar = 0.15, kKeepBefore = 0.1, kKeepSquatRest = 0.05,
                 kKeepReach = 0.08, kKeepTurning = 0.05, kKeepTalking = 0.04, kKeepEveryday = 0.08,
                 kKeepElbowsWideSquat = 0.1, kKeepElbowsWideSquatRest = 0.1, kKeepDeepSquat = 0.1,
                 kKeepDeepSquatRest = 0.02, kKeepHalfSquat = 0.07, kKeepHalfSquatRest = 0.02,
                 kKeepHalfSquatSitting = 0.1;

// A lifted leg that has moved less than this in the picture (torso lengths) is no step to see: a
// step straight at the camera, or the very start of one, looks like standing. Marching height is
// taught from a smaller movement: from a desk or a monitor its knee comes almost straight at the
// lens, and its steps would otherwise go unseen between two others.
constexpr double kLeastStep = 0.12, kLeastMarchingStep = 0.07;

// A step is labelled from this share of the way to its top.
constexpr double kStepFrom = 0.5;

// Light steps (28-40 degrees) move less still. Each person of the tables brings four more who take
// them, labelled from a smaller movement, and who then stand still before the same camera as idle:
// otherwise standing reads as the start of a step. So that neither takes the other, standing,
// sitting, leaning, bending and turning round are taught once more. All of these people come from
// builds a little wider than most (`wider_build`). A light step that moves the leg less than an
// ordinary step must (`kLeastStep`) lies nearest standing, so more of its frames are kept, but only
// from 0.7 of its top (`kSmallLightStepFrom`): lower down, its frames read as standing jittered by
// the tracker, and a person standing still pressed the walking key; turning round, which such
// steps come near, is taught at twice the share of the rest.
constexpr int kLightStepTakes = 4;
constexpr double kLeastLightStep = 0.05, kKeepLightStep = 0.12, kKeepSmallLightStep = 0.2, kSmallLightStepFrom = 0.7,
                 kKeepLightStanding = 0.06, kKeepMoreEveryday = 0.015, kKeepMoreTurning = 0.03,
                 kKeepMoreStanding = 0.015, kKeepMoreSeated = 0.01;

// Light steps in place are mostly taken before a computer: three in four of those people stand
// before a camera on a desk or a monitor, whose view of a lifted knee is nearly head-on.
constexpr double kAtADesk = 0.75;

struct Draw {
    std::mt19937 rng;
    double operator()(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
};

// A person about as tall and as built as most, moving about as most do.
Performer person(Draw& u) {
    Performer p;
    p.height = u(1.52, 1.95);
    p.legs = u(0.94, 1.06);
    p.shoulders = u(0.92, 1.08);
    p.tempo = u(0.85, 1.2);
    p.depth = u(0.9, 1.1);
    p.arms = static_cast<Arms>(u.rng() % 4);  // hanging, forward, on the hips, crossed
    p.seed = u.rng();
    p.lean = u(0.85, 1.15);
    p.knees_out = u(0.8, 1.2);
    p.arm_swing = u(0.8, 1.2);
    // From the feet together to well apart: a narrow stance is no sign of a step, and a wide one,
    // seen turned or from above, puts one foot higher in the picture than the other.
    p.stance = u(-0.11, 0.08);
    p.shin_back = u(8, 16);
    return p;
}

// A webcam `height` m high and `distance` m away, pointed at about the middle of the body. Callers
// draw the height in a statement of its own: the order in which a call's arguments are drawn is
// unspecified, and the tables must come out the same from every compiler.
Placement aimed(Draw& u, double height, double distance, double turn) {
    Placement p{height, 0, distance, turn, u(440, 660)};
    p.pitch = std::atan2(u(0.7, 1.2) - p.height, p.distance) * 180 / kPi + u(-6, 6);
    return p;
}

// A webcam from the floor to a high shelf.
Placement placement(Draw& u, double turn) {
    const double height = u(0.45, 1.7);
    return aimed(u, height, u(1.5, 4.0), turn);
}

// Mostly a webcam on a desk or a monitor, else anywhere `placement` puts one.
Placement at_a_desk(Draw& u, double turn) {
    if (u(0, 1) >= kAtADesk) return placement(u, turn);
    const double height = u(0.85, 1.5);
    return aimed(u, height, u(1.5, 2.8), turn);
}

// Taller and shorter, narrower and broader in the shoulders, shorter and longer in the legs, the shin
// kept straighter or folded further under a lifted knee, the feet a little further apart. A light
// step moves the leg so little that, in a build unlike every sample's, it reads as standing still.
void wider_build(Performer& p, Draw& u) {
    p.height = u(1.48, 2.0);
    p.legs = u(0.92, 1.08);
    p.shoulders = u(0.88, 1.12);
    p.shin_back = u(4, 20);
    p.stance = u(-0.11, 0.09);
}

using Shape = std::function<void(Performer&, Draw&)>;
using Where = std::function<Placement(Draw&, double turn)>;

struct Drawn {
    Take take;
    Performer who;
    Placement where;
};

// A take of `exercise` by a person of its own; a placement drawn by `where` that shows them whole
// where one is found.
Drawn drawn(Exercise exercise, int repetitions, uint32_t seed, const Shape& shape, const Where& where = placement) {
    Draw u{std::mt19937(seed)};
    Drawn d;
    d.who = person(u);
    shape(d.who, u);
    const double turn = u(-30, 30);
    for (int attempt = 0; attempt < 60; ++attempt) {
        d.where = where(u, turn);
        d.take = perform(exercise, d.who, d.where, repetitions, 0.0, u.rng());
        if (d.take.framed || exercise == Exercise::walk_past) break;
    }
    return d;
}

std::array<double, 2> middle(const Landmarks& f, int a, int b) {
    return {(f[a][0] + f[b][0]) / 2.0, (f[a][1] + f[b][1]) / 2.0};
}

// The length of the torso in the picture, from the middle of the hips to that of the shoulders.
double torso_of(const Landmarks& f) {
    const auto shoulders = middle(f, 11, 12), hips = middle(f, 23, 24);
    return std::hypot(shoulders[0] - hips[0], shoulders[1] - hips[1]);
}

// How far the landmarks `which` of frame `f` lie from where they lie in the standing frame `still`,
// both taken from the hips, in torso lengths.
double away(const Landmarks& f, const Landmarks& still, std::initializer_list<int> which) {
    const auto hips = middle(still, 23, 24), now = middle(f, 23, 24);
    const double torso = torso_of(still);
    double most = 0;
    for (int i : which)
        most = std::max(most, std::hypot((f[i][0] - now[0]) - (still[i][0] - hips[0]),
                                         (f[i][1] - now[1]) - (still[i][1] - hips[1])) / torso);
    return most;
}

class Tables {
public:
    explicit Tables(uint32_t seed) : keep_(seed) {}

    // Keeps `f` as a sample of `class_name` with the chance `share`.
    void add(const std::string& class_name, const std::string& kind, const Landmarks& f, double share) {
        if (std::uniform_real_distribution<double>(0, 1)(keep_) >= share) return;
        rows_[class_name].push_back({kind, f});
    }

    // Adds every row of `other` after this table's own.
    void absorb(const Tables& other) {
        for (const auto& [class_name, rows] : other.rows_)
            rows_[class_name].insert(rows_[class_name].end(), rows.begin(), rows.end());
    }

    // Returns the files written, relative to `out`.
    std::vector<std::string> write(const std::filesystem::path& out) const {
        std::filesystem::create_directories(out / "no_equipment");
        std::vector<std::string> written;
        for (const auto& [class_name, rows] : rows_) {
            const std::string name = "no_equipment/" + class_name + ".csv";
            std::ofstream file(out / name);
            char value[32];
            for (std::size_t i = 0; i < rows.size(); ++i) {
                std::snprintf(value, sizeof value, "_%04zu", i);
                file << class_name << "_" << rows[i].kind << value;
                for (int j = 0; j < 33; ++j)
                    for (int c = 0; c < 3; ++c) {
                        std::snprintf(value, sizeof value, ",%.4f", rows[i].pose[j][c]);
                        file << value;
                    }
                file << "\n";
            }
            if (!file) throw std::runtime_error("could not write " + (out / name).string());
            written.push_back(name);
        }
        return written;
    }

private:
    struct Row {
        std::string kind;
        Landmarks pose;
    };
    std::mt19937 keep_;
    std::map<std::string, std::vector<Row>> rows_;
};

// Labels the frames of the stepping take `d` from half way up each step to its top and back, and at
// least `least` from where the leg stands when the person stands still, as walking on the side lifted.
// Keeps them with the chance `share`, or `small_share` for a step whose top lies below `kLeastStep`,
// and labels such a step from `small_from` of its top.
void label_steps(Tables& t, const Drawn& d, double least, double share, double small_share,
                 double small_from = kStepFrom) {
    const Landmarks still = perform(Exercise::stand_still, d.who, d.where, 0, 0.0).frames[0];
    const int frames = static_cast<int>(d.take.frames.size());
    for (const auto& move : d.take.moves) {
        const int first = static_cast<int>(move[0] * kFps), last = std::min(static_cast<int>(move[1] * kFps), frames - 1);
        double top = 0;
        for (int f = first; f <= last; ++f) top = std::max(top, away(d.take.frames[f], still, {25, 26, 27, 28}));
        const bool small = top < kLeastStep;
        const double kept = small ? small_share : share, from = small ? small_from : kStepFrom;
        for (int f = first; f <= last; ++f) {
            const Landmarks& pose = d.take.frames[f];
            const double left = away(pose, still, {25, 27}), right = away(pose, still, {26, 28});
            if (std::max(left, right) >= std::max(from * top, least))
                t.add(left > right ? "walking_left" : "walking_right", "step", pose, kept);
        }
    }
}

// Stepping in place, steps of `lowest` to `highest` degrees at 0.8 to 1.8 a second, or with the
// chance `brisk` brisk steps (the ankle well up, at the person's own pace); the standing before the
// first step idle.
void steps(Tables& t, uint32_t seed, double lowest, double highest, double brisk, double least = kLeastStep) {
    const Drawn d = drawn(Exercise::step_in_place, 6, seed, [=](Performer& p, Draw& u) {
        p.depth = 1;
        if (u(0, 1) < brisk) return;
        p.step_flexion = u(lowest, highest);
        p.steps_per_second = u(0.8, 1.8);
    });
    if (!d.take.framed) return;
    label_steps(t, d, least, kKeepStep, kKeepStep);
    for (int f = 0; f < std::min(25, static_cast<int>(d.take.frames.size())); ++f)
        t.add("idle", "before", d.take.frames[f], kKeepBefore);
}

// Light steps, and the same person standing still before the same camera, the arms any way but
// behind the head with the elbows wide: people of these builds standing so come too near arms up.
void light_steps(Tables& t, uint32_t seed) {
    const Drawn d = drawn(Exercise::step_in_place, 6, seed, [](Performer& p, Draw& u) {
        p.depth = 1;
        p.step_flexion = u(28, 40);
        p.steps_per_second = u(0.8, 1.8);
        wider_build(p, u);
    }, at_a_desk);
    if (!d.take.framed) return;
    label_steps(t, d, kLeastLightStep, kKeepLightStep, kKeepSmallLightStep, kSmallLightStepFrom);
    std::mt19937 rng(seed + 5);
    Performer standing = d.who;
    standing.arms = static_cast<Arms>(rng() % 6);
    if (standing.arms == Arms::behind_head) standing.arms = Arms::behind_head_elbows_forward;
    for (const auto& f : perform(Exercise::stand_still, standing, d.where, 0, 0.0, rng()).frames)
        t.add("idle", "still", f, kKeepLightStanding);
}

// Squats from a half squat to deep, the arms any way; the hands behind the head and the elbows wide;
// deep, leaning further forward or less and the knees further out or in than most: seen from
// above, the bottom of a deep squat leaning far forward lies near bending forward, which is idle;
// or half squats with the knees forward, whose bottom, the thighs pointing at the camera, lies
// near standing.
enum class Squats { any, elbows_wide, deep, half };

// What share of each kind's bottoms and tops is kept.
struct SquatShares {
    double bottom, rest;
};
SquatShares shares_of(Squats kind) {
    switch (kind) {
        case Squats::elbows_wide: return {kKeepElbowsWideSquat, kKeepElbowsWideSquatRest};
        case Squats::deep: return {kKeepDeepSquat, kKeepDeepSquatRest};
        case Squats::half: return {kKeepHalfSquat, kKeepHalfSquatRest};
        case Squats::any: break;
    }
    return {kKeepSquat, kKeepSquatRest};
}

// Without the wrists, standing with the hands behind the head and the elbows wide lies near arms
// raised in a V. The elbows-wide squats teach their standing as idle only with the feet this far
// apart (torso lengths in the picture): closer, it would take arm raises in a V, which the squats
// of every arm style already tell apart from it; further, a jumping jack open.
constexpr double kElbowsWideFeetFrom = 0.8, kElbowsWideFeetTo = 1.15;
// Takes of elbows-wide squats for each person of the tables, so that wide stances come in every height.
constexpr uint32_t kElbowsWideTakes = 2;

bool elbows_wide_stance(const Landmarks& f) {
    const double feet = std::abs(f[27][0] - f[28][0]) / torso_of(f);
    return feet >= kElbowsWideFeetFrom && feet <= kElbowsWideFeetTo;
}

// The bottom a squat, the top idle. Returns the take.
Drawn squats(Tables& t, uint32_t seed, Squats kind = Squats::any) {
    const Drawn d = drawn(Exercise::squat, 2, seed, [kind](Performer& p, Draw& u) {
        p.depth = u(0.34, 1.3);
        p.arms = static_cast<Arms>(u.rng() % 6);
        if (kind == Squats::deep) {
            p.depth = u(0.8, 1.3);  // drawn again, so that the arms draw as for every squat
            p.lean = u(0.7, 1.3);
            p.knees_out = u(0.5, 1.6);
        }
        if (kind == Squats::elbows_wide) {
            // Builds wider than most, the feet from a little closer to well apart (a squat stance
            // is wide for a short person), the knees from forward to far out.
            p.arms = Arms::behind_head;
            wider_build(p, u);
            p.stance = u(-0.11, 0.14);
            p.knees_out = u(0.4, 1.6);
        }
        if (kind == Squats::half) {
            p.depth = u(0.34, 0.6);
            p.lean = u(0.7, 1.3);
            p.knees_out = u(0.4, 0.8);
        }
    });
    if (!d.take.framed) return d;
    const auto [bottom, rest] = shares_of(kind);
    const double hips = middle(d.take.frames[0], 23, 24)[1];
    double deepest = 0;
    for (const auto& f : d.take.frames) deepest = std::max(deepest, middle(f, 23, 24)[1] - hips);
    for (const auto& f : d.take.frames) {
        const double drop = middle(f, 23, 24)[1] - hips;
        if (drop >= 0.6 * deepest) t.add("squat_down", "bottom", f, bottom);
        else if (drop < 0.15 * deepest && (kind != Squats::elbows_wide || elbows_wide_stance(f)))
            t.add("idle", "squat_rest", f, rest);
    }
    return d;
}

// Half squats with the knees forward, and the same person sitting down on a sofa or a chair before
// the same camera, which lies near their bottom; the sitting person drawn as tall as 2.05 m, as
// the tallest people sitting down on a sofa otherwise take squats.
void half_squats(Tables& t, uint32_t seed) {
    const Drawn d = squats(t, seed, Squats::half);
    if (!d.take.framed) return;
    Draw v{std::mt19937(seed + 5)};
    Performer sitting = d.who;
    sitting.seated = v(1.5, 8);
    sitting.height = v(1.45, 2.05);
    const Exercise exercise = v.rng() % 2 ? Exercise::sit_on_sofa : Exercise::sit_on_chair;
    for (const auto& f : perform(exercise, sitting, d.where, 1, 0.0, v.rng()).frames)
        if (in_picture(f)) t.add("idle", "sit", f, kKeepHalfSquatSitting);
}

// Arm raises and jumping jacks at the far end of each repetition.
void far_ends(Tables& t, Exercise exercise, const std::string& class_name, uint32_t seed,
              const Shape& shape = [](Performer&, Draw&) {}) {
    const Drawn d = drawn(exercise, 2, seed, shape);
    if (!d.take.framed) return;
    const Landmarks& still = d.take.frames[0];
    std::vector<double> reach;
    for (const auto& f : d.take.frames) reach.push_back(away(f, still, {13, 14, 15, 16, 27, 28}));
    const double furthest = *std::max_element(reach.begin(), reach.end());
    for (std::size_t f = 0; f < reach.size(); ++f)
        if (reach[f] >= 0.9 * furthest) t.add(class_name, "far", d.take.frames[f], kKeepFar);
}

// Jumping jacks by builds wider than most, the arms opening in a V and one foot going out further
// than the other: such a V lies near the standing of the elbows-wide squats.
void jumping_jacks_in_a_v(Tables& t, uint32_t seed) {
    far_ends(t, Exercise::jumping_jack, "jumping_jack_open", seed, [](Performer& p, Draw& u) {
        wider_build(p, u);
        p.arms_top = u(0.8, 1.0);
        p.jack_skew = u(-0.35, 0.35);
    });
}

// Movement nearest to an exercise and not one: reaching ahead, to a shelf or down to a table (not an
// arm raise); turning round in small steps and talking with the hands (not steps). For as long as the
// person, shaped by `shape`, is in the picture.
void near_misses(Tables& t, Exercise exercise, const std::string& kind, int repetitions, double share, uint32_t seed,
                 const Shape& shape = [](Performer&, Draw&) {}) {
    const Drawn d = drawn(exercise, repetitions, seed, shape);
    for (const auto& f : d.take.frames)
        if (in_picture(f)) t.add("idle", kind, f, share);
}

// Standing still or sitting down in a wider build, the arms hanging, forward, on the hips or crossed
// (so many more people with the hands behind the head would take arms up).
void at_rest(Tables& t, Exercise exercise, const std::string& kind, double share, uint32_t seed) {
    near_misses(t, exercise, kind, exercise == Exercise::stand_still ? 0 : 1, share, seed, [](Performer& p, Draw& u) {
        wider_build(p, u);
        p.arms = static_cast<Arms>(u.rng() % 4);
        p.seated = u(1.5, 8);
    });
}

// One of the everyday movements, for as long as the person is in the picture.
void everyday(Tables& t, uint32_t seed) {
    static const Exercise kinds[] = {Exercise::sit_on_chair, Exercise::sit_on_sofa, Exercise::bend_forward,
                                     Exercise::walk_past, Exercise::turn_round, Exercise::scratch_head,
                                     Exercise::lean_sideways, Exercise::stretch_sideways, Exercise::talk_with_hands,
                                     Exercise::stand_still, Exercise::reach};
    const Exercise kind = kinds[std::mt19937(seed)() % std::size(kinds)];
    const Drawn d = drawn(kind, 2, seed + 1, [kind](Performer& p, Draw& u) {
        if (kind == Exercise::stand_still) p.arms = static_cast<Arms>(u.rng() % 6);
        p.seated = u(1.5, 8);
        p.depth = u(0.7, 1.2);
    });
    for (const auto& f : d.take.frames)
        if (in_picture(f)) t.add("idle", "everyday", f, kKeepEveryday);
}

std::vector<std::string> write_tables(const std::filesystem::path& out, uint32_t seed, int count) {
    // Squats with the hands behind the head and the elbows wide once more, two a person: with the
    // feet apart, the top of such a squat lies near a jumping jack open, nearer still from a camera
    // set high, and most of all for a short person. They are kept by a chooser of their own, so that
    // they leave every other sample as it was; so are the jumping jacks in a V taught beside them.
    // The light steps and what is taught beside them have a chooser of their own too, and so have
    // the deep squats and the half squats.
    Tables t(seed), elbows_wide(seed + 99), light(seed + 199), deep(seed + 299), half(seed + 399), jacks(seed + 499);
    for (int i = 0; i < count; ++i) {
        // Every take from a seed of its own, so that one kind of take can change without the others.
        auto seed_of = [&](uint32_t kind) { return seed * 7919u + kind * 1000003u + static_cast<uint32_t>(i) * 16u; };
        steps(t, seed_of(1), 28, 92, 1.0 / 3);
        // Marching height once more: from a desk or a monitor its knee moves little in the picture,
        // so these steps need more samples near them than the whole range gives.
        steps(t, seed_of(9), 40, 52, 0, kLeastMarchingStep);
        squats(t, seed_of(2));
        far_ends(t, Exercise::arm_raise, "arms_up", seed_of(3));
        far_ends(t, Exercise::jumping_jack, "jumping_jack_open", seed_of(4));
        near_misses(t, Exercise::reach, "reach", 3, kKeepReach, seed_of(6));
        near_misses(t, Exercise::turn_round, "turning", 2, kKeepTurning, seed_of(7));
        near_misses(t, Exercise::talk_with_hands, "talking", 0, kKeepTalking, seed_of(8));
        everyday(t, seed_of(5));
        for (uint32_t k = 0; k < kElbowsWideTakes; ++k) squats(elbows_wide, seed_of(15) + 3 * k, Squats::elbows_wide);
        for (uint32_t k = 0; k < kLightStepTakes; ++k) light_steps(light, seed_of(21) + 7 * k);
        near_misses(light, Exercise::turn_round, "turning", 2, kKeepMoreTurning, seed_of(22), wider_build);
        near_misses(light, Exercise::lean_sideways, "lean", 4, kKeepMoreEveryday, seed_of(23), wider_build);
        near_misses(light, Exercise::bend_forward, "bend", 3, kKeepMoreEveryday, seed_of(24), wider_build);
        at_rest(light, Exercise::stand_still, "still", kKeepMoreStanding, seed_of(25));
        at_rest(light, i % 2 ? Exercise::sit_on_chair : Exercise::sit_on_sofa, "sit", kKeepMoreSeated, seed_of(27));
        jumping_jacks_in_a_v(jacks, seed_of(42));
        squats(deep, seed_of(31), Squats::deep);
        half_squats(half, seed_of(33));
    }
    t.absorb(elbows_wide);
    t.absorb(light);
    t.absorb(deep);
    t.absorb(half);
    t.absorb(jacks);
    return t.write(out);
}

int usage() {
    std::cerr << "usage: pose_tables --out DIR [--seed N] [--count N] [--list]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path out;
    uint32_t seed = 20240523;
    int count = 2000;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--out" && has_value) out = argv[++i];
        else if (arg == "--seed" && has_value) seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--count" && has_value) count = std::atoi(argv[++i]);
        else if (arg == "--list") list = true;
        else return usage();
    }
    if (out.empty() || count <= 0) return usage();
    try {
        for (const std::string& name : write_tables(out, seed, count))
            if (list) std::cout << name << "\n";
    } catch (const std::exception& e) {
        std::cerr << "pose_tables: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
