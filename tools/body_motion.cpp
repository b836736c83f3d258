#include "tools/body_motion.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <sstream>

namespace vexmoro::body_motion {

namespace {

constexpr double kPi = 3.14159265358979323846;

double rad(double degrees) { return degrees * kPi / 180.0; }

struct V3 {
    double x = 0, y = 0, z = 0;  // in the person's frame: right, forward, up
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(double k, V3 a) { return {k * a.x, k * a.y, k * a.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double norm(V3 a) { return std::sqrt(dot(a, a)); }
V3 unit(V3 a) {
    const double n = norm(a);
    return n > 1e-9 ? (1.0 / n) * a : V3{0, 0, 1};
}
V3 lerp(V3 a, V3 b, double w) { return a + w * (b - a); }

const V3 kRight{1, 0, 0}, kForward{0, 1, 0}, kUp{0, 0, 1};

// A frame of three orthonormal axes (the columns of a rotation).
struct Axes {
    V3 r = kRight, f = kForward, u = kUp;
    V3 operator()(V3 local) const { return local.x * r + local.y * f + local.z * u; }
};

// Turned by `yaw` about the vertical (positive turns the front towards the person's left), then
// bent forward by `lean` and sideways (towards the right) by `side` degrees.
Axes trunk_axes(double yaw, double lean, double side) {
    const double cy = std::cos(rad(yaw)), sy = std::sin(rad(yaw));
    Axes a;
    a.r = {cy, sy, 0};
    a.f = {-sy, cy, 0};
    a.u = kUp;
    // Forward bend: up tips towards the front.
    const double cl = std::cos(rad(lean)), sl = std::sin(rad(lean));
    const V3 u1 = cl * a.u + sl * a.f, f1 = cl * a.f - sl * a.u;
    a.u = u1;
    a.f = f1;
    const double cs = std::cos(rad(side)), ss = std::sin(rad(side));
    const V3 u2 = cs * a.u + ss * a.r, r2 = cs * a.r - ss * a.u;
    a.u = u2;
    a.r = r2;
    return a;
}

// The middle joint of a two-segment limb from `root` towards `target`, bending towards `pole`.
// A target out of reach leaves the limb straight towards it; returns the joint and the limb's end.
std::pair<V3, V3> two_bone(V3 root, V3 target, double upper, double lower, V3 pole) {
    const V3 to = target - root;
    const double reach = upper + lower;
    double d = std::clamp(norm(to), std::abs(upper - lower) + 1e-4, reach - 1e-5);
    const V3 dir = unit(to);
    V3 side = pole - dot(pole, dir) * dir;
    if (norm(side) < 1e-6) side = cross(dir, kRight);
    side = unit(side);
    const double cos_a = std::clamp((upper * upper + d * d - lower * lower) / (2 * upper * d), -1.0, 1.0);
    const double a = std::acos(cos_a);
    const V3 joint = root + upper * (std::cos(a) * dir + std::sin(a) * side);
    const V3 end = joint + lower * unit(root + d * dir - joint);
    return {joint, end};
}

double smooth(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// 0 -> 1 -> 0 over one repetition, holding 1 for the fraction `hold` in the middle.
double there_and_back(double phase, double hold) {
    const double go = (1 - hold) / 2;
    if (phase < go) return smooth(phase / go);
    if (phase < go + hold) return 1;
    return smooth((1 - phase) / go);
}

// Lengths of one person, metres.
struct Build {
    double hip_half, shoulder_half, torso, neck, head, upper_arm, forearm, hand, thigh, shin, ankle_height, foot;
};

Build build_of(const Performer& p) {
    const double h = p.height;
    Build b;
    b.ankle_height = 0.045 * h;
    b.shin = 0.235 * h * p.legs;
    b.thigh = 0.22 * h * p.legs;
    b.hip_half = 0.08 * h;
    b.torso = 0.305 * h;
    b.shoulder_half = 0.112 * h * p.shoulders;
    b.neck = 0.085 * h;
    b.head = 0.065 * h;
    b.upper_arm = 0.17 * h;
    b.forearm = 0.155 * h;
    b.hand = 0.055 * h;
    b.foot = 0.13 * h;
    return b;
}

// Where hands and feet go at one instant, and how the body carries itself.
struct Targets {
    V3 pelvis;               // hip centre
    double pelvis_yaw = 0;   // degrees
    double lean = 4, side_lean = 0, twist = 0, head_pitch = 0, head_yaw = 0;
    V3 ankle[2];             // 0: the person's left, 1: right
    double lift[2] = {0, 0}; // how far each foot is off the floor (tips the toes down)
    V3 knee_pole[2];
    V3 wrist[2];
    V3 elbow_pole[2];
    double shrug = 0;        // 0..1: shoulders rise as the arms go overhead
};

constexpr double kSide[2] = {-1, 1};  // lateral sign of the left and the right side

// A person standing at ease: feet a little apart, straight legs.
struct Stance {
    V3 ankle[2];
    double pelvis_height;
};

Stance stance_of(const Build& b, double half_width) {
    Stance s;
    for (int i = 0; i < 2; ++i) s.ankle[i] = {kSide[i] * half_width, 0.0, b.ankle_height};
    const double leg = 0.99 * (b.thigh + b.shin);
    const double dx = half_width - b.hip_half;
    s.pelvis_height = b.ankle_height + std::sqrt(leg * leg - dx * dx);
    return s;
}

// A pelvis height that keeps both legs within reach of their ankles (knees a little bent at most),
// for a pelvis turned by `yaw` degrees (its hips lie across the direction it faces).
double pelvis_over(const Build& b, const V3 ankle[2], V3 pelvis_xy, double yaw = 0) {
    const Axes pelvis = trunk_axes(yaw, 0, 0);
    double height = 10;
    for (int i = 0; i < 2; ++i) {
        const V3 hip = pelvis_xy + (kSide[i] * b.hip_half) * pelvis.r;
        const double dx = ankle[i].x - hip.x, dy = ankle[i].y - hip.y;
        const double leg = 0.985 * (b.thigh + b.shin);
        height = std::min(height, ankle[i].z + std::sqrt(std::max(leg * leg - dx * dx - dy * dy, 0.01)));
    }
    return height;
}

// The body's shoulder joint position for a given trunk, as the arm targets need it.
V3 shoulder_of(const Build& b, const Targets& t, int side) {
    const Axes trunk = trunk_axes(t.twist + t.pelvis_yaw, t.lean, t.side_lean);
    return t.pelvis + trunk(V3{kSide[side] * b.shoulder_half, 0, b.torso}) + (0.03 * t.shrug) * kUp;
}

// A wrist target on the arc of a straight arm: `elevation` degrees up from hanging, in the plane
// `azimuth` degrees from straight out to the side towards the front, in the trunk's frame.
V3 arm_at(const Build& b, const Targets& t, int side, double elevation, double azimuth, double straightness = 0.97) {
    const Axes trunk = trunk_axes(t.twist + t.pelvis_yaw, 0, 0);  // arms keep their direction as the trunk bends
    const V3 out = trunk(V3{kSide[side] * std::cos(rad(azimuth)), std::sin(rad(azimuth)), 0});
    const V3 dir = std::cos(rad(elevation)) * V3{0, 0, -1} + std::sin(rad(elevation)) * out;
    return shoulder_of(b, t, side) + (straightness * (b.upper_arm + b.forearm)) * dir;
}

// The arms of a resting style: wrist targets and elbow poles.
void rest_arms(const Build& b, Targets& t, Arms arms) {
    const Axes trunk = trunk_axes(t.twist + t.pelvis_yaw, t.lean, t.side_lean);
    for (int i = 0; i < 2; ++i) {
        const V3 out = trunk(V3{kSide[i], 0, 0});
        switch (arms) {
            case Arms::hanging:
            case Arms::forward:
                t.wrist[i] = arm_at(b, t, i, 9, 25);
                t.elbow_pole[i] = (-1.0) * trunk.f + 0.3 * out;
                break;
            case Arms::on_hips:
                t.wrist[i] = t.pelvis + trunk(V3{kSide[i] * (b.hip_half + 0.045 * b.torso / 0.305), 0.02, 0.07});
                t.elbow_pole[i] = out + (-0.6) * trunk.f;
                break;
            case Arms::crossed:
                // Each hand near the other arm's elbow, in front of the chest.
                t.wrist[i] = t.pelvis + trunk(V3{-kSide[i] * 0.11, 0.17, b.torso - 0.2});
                t.elbow_pole[i] = out + (-0.5) * kUp;
                break;
            case Arms::behind_head:
            case Arms::behind_head_elbows_forward:
                // Fingers laced at the back of the head, the elbows out to the sides, or drawn in
                // forward (which brings them up beside the forehead).
                t.wrist[i] = t.pelvis + trunk(V3{kSide[i] * 0.13, -0.08, b.torso + b.neck + 0.1 * b.head}) +
                             (0.03 * t.shrug) * kUp;
                t.elbow_pole[i] = arms == Arms::behind_head ? out + 0.2 * trunk.f : trunk.f;
                break;
        }
    }
}

// A wrist target of an arm swinging in the walking plane: `flexion` degrees forward (negative:
// back) from hanging, a little away from the body.
V3 arm_swinging(const Build& b, const Targets& t, int side, double flexion) {
    const Axes trunk = trunk_axes(t.twist + t.pelvis_yaw, 0, 0);
    const V3 dir = unit(std::cos(rad(flexion)) * V3{0, 0, -1} + std::sin(rad(flexion)) * trunk.f +
                        (kSide[side] * 0.14) * trunk.r);
    return shoulder_of(b, t, side) + (0.96 * (b.upper_arm + b.forearm)) * dir;
}

V3 rotated(V3 a, double degrees) {
    const double c = std::cos(rad(degrees)), s = std::sin(rad(degrees));
    return {c * a.x - s * a.y, s * a.x + c * a.y, a.z};
}

// One repetition's own pace and size, varied a little around the performer's, and the share of
// it held at the furthest point.
struct Rep {
    double seconds, depth, hold = 0;
};

std::vector<Rep> repetitions(const Performer& p, int n, double seconds, std::mt19937& rng) {
    std::uniform_real_distribution<double> pace(0.88, 1.12), size(0.92, 1.06);
    std::vector<Rep> reps;
    for (int i = 0; i < n; ++i) reps.push_back({seconds / p.tempo * pace(rng), p.depth * size(rng)});
    return reps;
}

// The exercises made of like repetitions: the seconds one takes at the performer's tempo, the
// pause after it, the share of it held at the furthest point, and how far each foot stands out
// beyond the hip.
struct Paced {
    double seconds, pause, hold, stance = 0.02;
};

std::optional<Paced> paced(Exercise e) {
    switch (e) {
        case Exercise::squat: return Paced{2.4, 0.5, 0.15, 0.06};
        case Exercise::jumping_jack: return Paced{1.1, 0.05, 0.1};
        case Exercise::arm_raise: return Paced{2.6, 0.5, 0.15};
        case Exercise::lateral_raise: return Paced{2.6, 0.6, 0.15};
        case Exercise::reach: return Paced{2.4, 0.6, 0.25};
        case Exercise::bend_forward: return Paced{2.8, 0.8, 0.3, 0.05};
        case Exercise::turn_round: return Paced{3.6, 1.0, 0};
        case Exercise::scratch_head: return Paced{3.2, 0.8, 0.5};
        case Exercise::lean_sideways:
        case Exercise::stretch_sideways: return Paced{3.2, 0.7, 0.4};
        default: return std::nullopt;
    }
}

// Sitting down: the way down and the way up, seconds.
constexpr double kSitDown = 1.2, kStandUp = 1.3;

class Choreography {
public:
    Choreography(Exercise e, const Performer& p, int n) : exercise_(e), performer_(p), b_(build_of(p)) {
        std::mt19937 rng(p.seed);
        // From a stream of its own, so that the repetitions stay as the seed has always drawn them.
        std::mt19937 variant_rng(p.seed ^ 0x5bd1e995u);
        variant_ = std::uniform_real_distribution<double>(0, 1)(variant_rng);
        if (const std::optional<Paced> pace = paced(e)) {
            stance_ = stance_of(b_, b_.hip_half + pace->stance + p.stance);
            reps_ = repetitions(p, n, pace->seconds, rng);
            pause_ = pace->pause;
            for (Rep& r : reps_) {
                r.hold = pace->hold;
                if (p.hold <= 0) continue;
                r.seconds = r.seconds * (1 - pace->hold) + p.hold;
                r.hold = p.hold / r.seconds;
            }
        } else {
            stance_ = stance_of(b_, b_.hip_half + 0.02 + p.stance);
            unpaced(e, p, n, rng);
        }
        double t = kLead;
        for (const Rep& r : reps_) {
            starts_.push_back(t);
            t += r.seconds + pause_;
        }
        seconds_ = t - pause_ + kLead;
    }

    double seconds() const { return seconds_; }
    int counted() const {
        switch (exercise_) {
            case Exercise::squat:
            case Exercise::jumping_jack:
            case Exercise::arm_raise:
            case Exercise::lateral_raise:
            case Exercise::step_in_place: return static_cast<int>(reps_.size());
            default: return 0;
        }
    }
    std::vector<std::array<double, 2>> moves() const {
        std::vector<std::array<double, 2>> out;
        for (std::size_t i = 0; i < reps_.size(); ++i) out.push_back({starts_[i], starts_[i] + reps_[i].seconds});
        return out;
    }

    // The targets at time `t`.
    Targets at(double t) const {
        // Which repetition, and how far into it (phase 0..1), or none.
        int rep = -1;
        double phase = 0, into = 0;
        for (std::size_t i = 0; i < reps_.size(); ++i)
            if (t >= starts_[i] && t < starts_[i] + reps_[i].seconds) {
                rep = static_cast<int>(i);
                into = t - starts_[i];
                phase = into / reps_[i].seconds;
            }
        const double depth = rep >= 0 ? reps_[static_cast<std::size_t>(rep)].depth : 0;
        const double w = rep >= 0 ? there_and_back(phase, reps_[static_cast<std::size_t>(rep)].hold) : 0;

        Targets g;
        for (int i = 0; i < 2; ++i) {
            g.ankle[i] = stance_.ankle[i];
            g.knee_pole[i] = V3{kSide[i] * 0.15, 1, 0};
        }
        g.pelvis = {0, 0.0, stance_.pelvis_height};
        g.lean = 4;
        rest_arms(b_, g, exercise_ == Exercise::squat ? performer_.arms : Arms::hanging);

        switch (exercise_) {
            case Exercise::squat: squat(g, w, depth); break;
            case Exercise::jumping_jack: jumping_jack(g, w, depth, phase, rep >= 0); break;
            case Exercise::arm_raise:
                for (int i = 0; i < 2; ++i) {
                    g.shrug = smooth((w * 165 * depth - 90) / 80);
                    g.wrist[i] = arm_at(b_, g, i, 9 + w * (165 * std::min(depth, 1.05) - 9), 25 + smooth(4 * w) * 60);
                    g.elbow_pole[i] = V3{kSide[i], -0.3, -1};
                }
                break;
            case Exercise::lateral_raise:
                for (int i = 0; i < 2; ++i) {
                    g.wrist[i] = arm_at(b_, g, i, 9 + w * (88 * depth - 9), 25 - w * 15, 0.96);
                    g.elbow_pole[i] = V3{0, -0.3, 1};  // the elbows lead, the hands hang a little below them
                }
                break;
            case Exercise::step_in_place: step(g, w, depth, rep); break;
            case Exercise::reach: reach(g, w, rep); break;
            case Exercise::stand_still: stand(g, t); break;
            case Exercise::sit_on_chair:
            case Exercise::sit_on_sofa:
                if (rep >= 0) sit(g, into, reps_[static_cast<std::size_t>(rep)].seconds);
                break;
            case Exercise::bend_forward: bend(g, w, depth); break;
            case Exercise::walk_past: walk(g, t - kLead); break;
            case Exercise::turn_round: turn(g, rep >= 0 ? phase : 0, rep); break;
            case Exercise::scratch_head: scratch(g, w, rep, t); break;
            case Exercise::lean_sideways: lean_aside(g, w, rep); break;
            case Exercise::stretch_sideways: stretch(g, w, rep); break;
            case Exercise::talk_with_hands: talk(g, t); break;
        }
        return g;
    }

    const Build& body() const { return b_; }

private:
    // The motions that are not a row of like repetitions with a pause between them.
    void unpaced(Exercise e, const Performer& p, int n, std::mt19937& rng) {
        switch (e) {
            case Exercise::step_in_place:
                if (p.steps_per_second > 0) {
                    // The foot is off the floor for about two thirds of each step.
                    const double cycle = 1.0 / p.steps_per_second;
                    reps_ = repetitions(Performer{}, n, 0.66 * cycle, rng);
                    pause_ = 0.34 * cycle;
                } else {
                    reps_ = repetitions(p, n, 0.62, rng);
                    pause_ = 0.0;
                }
                if (p.step_flexion > 0)
                    for (Rep& r : reps_) r.depth = p.depth * (0.96 + 0.08 * (r.depth - 0.99) / 0.07);
                for (Rep& r : reps_) r.hold = 0.1;
                break;
            case Exercise::stand_still: reps_ = {{behind_the_head(p.arms) ? 12.0 : 9.0, 1.0}}; break;
            case Exercise::sit_on_chair:
            case Exercise::sit_on_sofa:
                stance_ = stance_of(b_, b_.hip_half + 0.05);
                reps_ = repetitions(p, n, 1.0, rng);
                for (Rep& r : reps_) r.seconds = (kSitDown + kStandUp) / p.tempo + p.seated * r.seconds * p.tempo;
                pause_ = 1.2;
                break;
            case Exercise::walk_past:
                // Four metres either side of the spot the camera faces, at a walking pace.
                reps_ = {{8.0 / (1.25 * p.tempo), 1.0}};
                break;
            case Exercise::talk_with_hands: reps_ = {{10.0, 1.0}}; break;
            default: break;
        }
    }

    void squat(Targets& g, double w, double depth) const {
        const double drop = 0.38 * performer_.height / 1.75 * depth * w;
        g.pelvis = {0, -0.17 * depth * w, stance_.pelvis_height - drop};
        // Hands behind the head keep the trunk more upright.
        g.lean = 6 + (behind_the_head(performer_.arms) ? 24 : 36) * performer_.lean * depth * w;
        for (int i = 0; i < 2; ++i) {
            // Knees forward and out over the toes.
            g.knee_pole[i] = V3{kSide[i] * 0.4 * performer_.knees_out, 1, 0};
        }
        if (performer_.arms == Arms::forward) {
            Targets forward = g;
            for (int i = 0; i < 2; ++i) forward.wrist[i] = arm_at(b_, g, i, 9 + w * 80, 25 + w * 62);
            for (int i = 0; i < 2; ++i) g.wrist[i] = forward.wrist[i];
        } else {
            rest_arms(b_, g, performer_.arms);
        }
    }

    void jumping_jack(Targets& g, double w, double depth, double phase, bool moving) const {
        const double out = w * (0.23 * performer_.height / 1.75 * depth);
        // A small hop while the feet move: off the floor on the way out and on the way in.
        const double hop = moving ? 0.05 * std::abs(std::sin(2 * kPi * phase)) : 0;
        for (int i = 0; i < 2; ++i) {
            const double skew = i == 0 ? performer_.jack_skew : -performer_.jack_skew;
            const double spread = b_.hip_half + 0.02 + (1 + skew) * out;
            g.ankle[i] = {kSide[i] * spread, 0, b_.ankle_height + hop};
            g.lift[i] = hop;
        }
        g.pelvis.z = pelvis_over(b_, g.ankle, {0, 0, 0}) - 0.02;
        const double top = performer_.arms_top;
        g.shrug = smooth((w * 160 * depth * top - 90) / 80);
        for (int i = 0; i < 2; ++i) {
            g.wrist[i] = arm_at(b_, g, i, 9 + w * (160 * std::min(depth, 1.08) * top - 9), 25 - w * 20);
            g.elbow_pole[i] = V3{0, -0.5, -1};
        }
    }

    // A step in place: the thigh comes up by the performer's hip flexion, the shin hanging a
    // little behind the knee; the arms swing against the legs, more for higher steps. Without a
    // hip flexion, a brisk step: the ankle a quarter of the height up and a little forward.
    void step(Targets& g, double w, double depth, int rep) const {
        if (rep < 0) return;
        const int lifted = rep % 2;  // left first
        const int stance = 1 - lifted;
        auto foot = [this](double flexion, double back) {
            return V3{0, b_.thigh * std::sin(rad(flexion)) - b_.shin * std::sin(rad(back)),
                      -b_.thigh * std::cos(rad(flexion)) - b_.shin * std::cos(rad(back))};
        };
        const double flexion = performer_.step_flexion;
        const V3 rise = flexion > 0 ? foot(flexion * depth * w, performer_.shin_back * w) - foot(0, 0)
                                    : V3{0, 0.12 * depth * w, 0.25 * performer_.height / 1.75 * depth * w};
        g.ankle[lifted] = g.ankle[lifted] + rise;
        g.lift[lifted] = rise.z;
        g.knee_pole[lifted] = V3{0, 1, 0.2};
        g.pelvis.x += kSide[stance] * 0.025 * w;
        g.side_lean = -kSide[stance] * 2 * w;
        // The arm on the lifted leg's side swings back, the other forward.
        const double swing = (flexion > 0 ? std::clamp(flexion / 72, 0.4, 1.2) : 1.0) * performer_.arm_swing;
        g.wrist[lifted] = arm_at(b_, g, lifted, 9 + 18 * swing * w, 25 - 100 * w);
        g.wrist[stance] = arm_at(b_, g, stance, 9 + 22 * swing * w, 25 + 60 * w);
    }

    void reach(Targets& g, double w, int rep) const {
        if (rep < 0) return;
        switch (rep % 3) {
            case 0:  // both arms out in front at shoulder height
                for (int i = 0; i < 2; ++i) g.wrist[i] = arm_at(b_, g, i, 9 + w * 83, 25 + w * 62);
                break;
            case 1:  // the right hand to a shelf ahead and to the side, at chest height
                g.wrist[1] = arm_at(b_, g, 1, 9 + w * 70, 25 + w * 25, 0.9);
                g.twist = -10 * w;
                break;
            default:  // the left hand forward and down to a table
                g.wrist[0] = arm_at(b_, g, 0, 9 + w * 50, 25 + w * 60);
                g.lean = 4 + 14 * w;
                break;
        }
    }

    // Standing: a slow sway, glances aside, and the arms now hanging, now crossed, now on the
    // hips, and for a person who holds them so, at last behind the head.
    void stand(Targets& g, double t) const {
        g.pelvis.x += 0.015 * std::sin(2 * kPi * 0.23 * t);
        g.lean = 4 + 2 * std::sin(2 * kPi * 0.11 * t);
        g.head_yaw = 18 * std::sin(2 * kPi * 0.07 * t);
        const Arms styles[4] = {Arms::hanging, Arms::crossed, Arms::on_hips, performer_.arms};
        const int count = behind_the_head(performer_.arms) ? 4 : 3;
        const double span = seconds_ / count;
        const int k = std::clamp(static_cast<int>(t / span), 0, count - 1);
        Targets from = g, to = g;
        rest_arms(b_, to, styles[k]);
        rest_arms(b_, from, styles[std::max(k - 1, 0)]);
        const double w = smooth((t - k * span) / 0.6);
        for (int i = 0; i < 2; ++i) {
            g.wrist[i] = lerp(from.wrist[i], to.wrist[i], w);
            g.elbow_pole[i] = lerp(from.elbow_pole[i], to.elbow_pole[i], w);
        }
    }

    // Down onto the seat (hips back first, trunk forward on the way), seated upright on a chair or
    // leaning back on a sofa with the hands on the thighs or beside the hips, then up again
    // (trunk well forward to rise).
    void sit(Targets& g, double into, double seconds) const {
        const bool sofa = exercise_ == Exercise::sit_on_sofa;
        const double seat = (sofa ? 0.40 : 0.46) * performer_.height / 1.75 + 0.09;
        const double back = sofa ? b_.thigh + 0.06 : b_.thigh - 0.03;
        const double seated_lean = sofa ? -14 : 3;
        const double down = kSitDown / performer_.tempo, up = kStandUp / performer_.tempo;
        double w = 1, lean = seated_lean;
        if (into < down) {
            const double s = into / down;
            w = smooth(s);
            lean = 4 + (seated_lean - 4) * w + (sofa ? 30 : 36) * std::sin(kPi * s);
        } else if (into > seconds - up) {
            const double s = (into - (seconds - up)) / up;
            w = smooth(1 - s);
            lean = seated_lean + (4 - seated_lean) * smooth(s) + 42 * std::sin(kPi * std::min(s / 0.8, 1.0));
        } else {
            lean = seated_lean + 2 * std::sin(2 * kPi * 0.2 * into);
        }
        const double hips_back = smooth(std::min(1.0, (into < down ? into / down : 1.0) * 1.5)) * (into < down ? 1 : w);
        g.pelvis = {0, -back * (into < down ? hips_back : w), stance_.pelvis_height + (seat - stance_.pelvis_height) * w};
        g.lean = lean;
        for (int i = 0; i < 2; ++i) g.knee_pole[i] = V3{kSide[i] * 0.25, 1, 0};
        Targets rest = g;
        rest_arms(b_, rest, Arms::hanging);
        const bool hands_beside = variant_ < 0.35;
        for (int i = 0; i < 2; ++i) {
            const V3 hip = g.pelvis + V3{kSide[i] * b_.hip_half, 0, 0};
            const V3 on_thigh = V3{hip.x + kSide[i] * 0.02, hip.y + 0.55 * back, hip.z + 0.1};
            const V3 beside = V3{hip.x + kSide[i] * 0.14, hip.y + 0.05, seat - 0.02};
            g.wrist[i] = lerp(rest.wrist[i], hands_beside ? beside : on_thigh, w);
            g.elbow_pole[i] = V3{kSide[i] * 0.5, -1, 0};
        }
    }

    // Bending forward from the hips to pick something up: hips back, knees a little bent, the
    // hands down to the floor.
    void bend(Targets& g, double w, double depth) const {
        g.lean = 4 + w * 80 * std::min(depth, 1.1);
        g.pelvis = {0, -0.12 * w, stance_.pelvis_height - 0.05 * w};
        g.head_pitch = 20 * w;
        for (int i = 0; i < 2; ++i) {
            g.knee_pole[i] = V3{kSide[i] * 0.2, 1, 0};
            g.wrist[i] = arm_at(b_, g, i, 6 + 10 * w, 60);
            g.elbow_pole[i] = V3{kSide[i] * 0.3, -1, 0};
        }
    }

    // Walking across the room along the line the person faces sideways: strides of about 0.4 of
    // the height, the feet in turn, the arms swinging against the legs.
    void walk(Targets& g, double t) const {
        const double speed = 1.25 * performer_.tempo, stride = 0.4 * performer_.height;
        const double dir = variant_ < 0.5 ? 1 : -1;
        const double travelled = std::clamp(t, 0.0, reps_[0].seconds) * speed;
        const double along = dir * (travelled - 4.0);
        g.pelvis_yaw = dir > 0 ? -90 : 90;
        const Axes body = trunk_axes(g.pelvis_yaw, 0, 0);
        const double steps = travelled / stride;
        const int k = static_cast<int>(steps);
        const double s = steps - k;
        const int swing = k % 2;
        const double moving = t > 0 && t < reps_[0].seconds ? 1 : 0;
        const V3 pelvis_xy{along, 0, 0};
        for (int i = 0; i < 2; ++i) {
            const double rel = moving == 0 ? 0 : i == swing ? -stride / 2 + stride * smooth(s) : stride / 2 - stride * s;
            const double lift = i == swing ? moving * 0.07 * std::sin(kPi * s) : 0;
            g.ankle[i] = pelvis_xy + rel * body.f + (kSide[i] * (b_.hip_half + 0.01)) * body.r +
                         V3{0, 0, b_.ankle_height + lift};
            g.lift[i] = lift;
            g.knee_pole[i] = body.f + (kSide[i] * 0.1) * body.r;
        }
        g.pelvis = pelvis_xy + V3{0, 0, pelvis_over(b_, g.ankle, pelvis_xy, g.pelvis_yaw) - 0.01};
        g.lean = 5;
        g.head_yaw = variant_ < 0.25 ? 0 : -dir * 35 * smooth((t - 1.5) / 0.8) * smooth((4.5 - t) / 0.8);
        for (int i = 0; i < 2; ++i) {
            // The arm on the swinging leg's side goes back as that leg goes forward.
            const double forward = moving * 24 * (i == swing ? 1 - 2 * smooth(s) : -1 + 2 * smooth(s));
            g.wrist[i] = arm_swinging(b_, g, i, forward);
            g.elbow_pole[i] = (-1.0) * body.f + (kSide[i] * 0.3) * body.r;
        }
    }

    // Turning round on the spot in nine small steps, the feet in turn, to the left and to the right
    // in turn.
    void turn(Targets& g, double phase, int rep) const {
        if (rep < 0) return;
        const double dir = rep % 2 == 0 ? 1 : -1;
        constexpr int kSteps = 9;
        auto yaw_at = [dir](int boundary) { return dir * 360 * smooth(std::min(boundary, kSteps - 1) / double(kSteps - 1)); };
        const int step = std::min(static_cast<int>(phase * kSteps), kSteps - 1);
        const double s = phase * kSteps - step;
        for (int i = 0; i < 2; ++i) {
            // Each foot turns to where the body faces while it is lifted, and waits on the floor.
            double placed = 0;
            for (int m = i; m < step; m += 2) placed = yaw_at(m + 1);
            const bool moving = step % 2 == i;
            const double foot_yaw = moving ? placed + (yaw_at(step + 1) - placed) * smooth(s) : placed;
            const double lift = moving ? 0.05 * std::sin(kPi * s) : 0;
            g.ankle[i] = rotated(stance_.ankle[i], foot_yaw) + V3{0, 0, lift};
            g.lift[i] = lift;
            g.knee_pole[i] = rotated(V3{kSide[i] * 0.15, 1, 0}, foot_yaw);
        }
        g.pelvis_yaw = dir * 360 * smooth(phase);
        g.pelvis = {0, 0, pelvis_over(b_, g.ankle, {0, 0, 0}, g.pelvis_yaw) - 0.01};
        g.head_yaw = dir * 15 * std::sin(kPi * phase);
        rest_arms(b_, g, Arms::hanging);
    }

    // One hand up to the head, scratching for a moment, and down again; the sides take turns.
    void scratch(Targets& g, double w, int rep, double t) const {
        if (rep < 0) return;
        const int side = (rep + (variant_ < 0.5 ? 0 : 1)) % 2;
        const Axes trunk = trunk_axes(g.twist + g.pelvis_yaw, g.lean, g.side_lean);
        const V3 head = g.pelvis + trunk(V3{kSide[side] * 0.06, -0.02 + 0.02 * std::sin(2 * kPi * 3 * t),
                                             b_.torso + b_.neck + 0.8 * b_.head});
        g.wrist[side] = lerp(g.wrist[side], head, w);
        g.elbow_pole[side] = trunk(V3{kSide[side], 0.4, 0.4});
        g.head_pitch = 8 * w;
    }

    // Leaning to one side, hands on the hips or hanging; the sides take turns.
    void lean_aside(Targets& g, double w, int rep) const {
        if (rep < 0) return;
        const int side = (rep + (variant_ < 0.5 ? 0 : 1)) % 2;
        g.side_lean = kSide[side] * 22 * performer_.depth * w;
        g.pelvis.x -= kSide[side] * 0.04 * w;
        rest_arms(b_, g, variant_ < 0.5 ? Arms::on_hips : Arms::hanging);
    }

    // One arm over the head, the body bending away from it, the other hand on the hip.
    void stretch(Targets& g, double w, int rep) const {
        if (rep < 0) return;
        const int up = (rep + (variant_ < 0.5 ? 0 : 1)) % 2;
        const int other = 1 - up;
        const double bend = 25 * performer_.depth * w;
        g.side_lean = -kSide[up] * bend;
        g.pelvis.x += kSide[up] * 0.04 * w;
        Targets hips = g;
        rest_arms(b_, hips, Arms::on_hips);
        g.wrist[other] = lerp(g.wrist[other], hips.wrist[other], smooth(2 * w));
        g.elbow_pole[other] = hips.elbow_pole[other];
        g.wrist[up] = arm_at(b_, g, up, 9 + w * (150 + bend - 9), 10, 0.93);
        g.elbow_pole[up] = V3{kSide[up], 0, 1};
    }

    // Talking with the hands: forearms up in front, the hands moving about at waist and chest
    // height, now and then both opening out to the sides.
    void talk(Targets& g, double t) const {
        const Axes trunk = trunk_axes(g.twist + g.pelvis_yaw, g.lean, g.side_lean);
        const double phase = variant_ * 10;
        const double open = smooth((std::sin(2 * kPi * 0.3 * t + phase) - 0.6) / 0.3);
        g.head_yaw = 12 * std::sin(2 * kPi * 0.13 * t + phase);
        g.twist = 6 * std::sin(2 * kPi * 0.09 * t);
        for (int i = 0; i < 2; ++i) {
            const double a = phase + i * 1.7;
            const V3 shoulder = shoulder_of(b_, g, i);
            const V3 gesture = shoulder + trunk(V3{kSide[i] * (-0.02 + 0.08 * std::sin(2 * kPi * 0.9 * t + a)),
                                                   0.3 + 0.05 * std::sin(2 * kPi * 0.6 * t + a),
                                                   -0.33 + 0.09 * std::sin(2 * kPi * 1.3 * t + 2 * a)});
            const V3 opened = shoulder + trunk(V3{kSide[i] * 0.3, 0.22, -0.38});
            g.wrist[i] = lerp(gesture, opened, open);
            g.elbow_pole[i] = trunk(V3{kSide[i] * 0.6, -0.3, -1});
        }
    }

    static constexpr double kLead = 1.0;
    Exercise exercise_;
    Performer performer_;
    Build b_;
    Stance stance_;
    std::vector<Rep> reps_;
    std::vector<double> starts_;
    double pause_ = 0, seconds_ = 0;
    double variant_ = 0;  // which side first, which way to walk, hands on thighs or beside
};

// The 33 landmarks of the body with the given targets, in the person's frame.
std::vector<V3> skeleton(const Build& b, const Targets& t) {
    std::vector<V3> p(33);
    const Axes pelvis = trunk_axes(t.pelvis_yaw, 0, 0);
    const Axes trunk = trunk_axes(t.twist + t.pelvis_yaw, t.lean, t.side_lean);
    const V3 neck_base = t.pelvis + trunk(V3{0, 0, b.torso}) + (0.03 * t.shrug) * kUp;
    const Axes head = trunk_axes(t.twist + t.pelvis_yaw + t.head_yaw, t.lean * 0.4 + t.head_pitch, t.side_lean);
    const V3 head_centre = neck_base + trunk(V3{0, 0.01, b.neck}) + head(V3{0, 0, 0.3 * b.head});
    auto on_head = [&](double x, double y, double z) { return head_centre + head(V3{x * b.head, y * b.head, z * b.head}); };
    p[0] = on_head(0, 1.0, -0.15);  // nose
    for (int i = 0; i < 2; ++i) {
        const double s = kSide[i];
        const int eye = i == 0 ? 1 : 4;  // inner, centre, outer
        p[eye] = on_head(0.2 * s, 0.9, 0.2);
        p[eye + 1] = on_head(0.36 * s, 0.85, 0.22);
        p[eye + 2] = on_head(0.52 * s, 0.78, 0.22);
        p[7 + i] = on_head(0.95 * s, 0.0, 0.05);        // ears
        p[9 + i] = on_head(0.28 * s, 0.88, -0.55);      // mouth corners
    }
    for (int i = 0; i < 2; ++i) {
        const double s = kSide[i];
        const int k = i;  // offset of the side in each left/right pair
        // Leg.
        const V3 hip = t.pelvis + pelvis(V3{s * b.hip_half, 0, 0});
        const auto [knee, ankle] = two_bone(hip, t.ankle[i], b.thigh, b.shin, t.knee_pole[i]);
        const double toe_out = rad(12);
        V3 foot_dir = unit(std::cos(toe_out) * pelvis.f + (s * std::sin(toe_out)) * pelvis.r);
        const double toe_down = std::clamp(t.lift[i] * 2.5, 0.0, 0.9);
        foot_dir = unit(std::cos(toe_down) * foot_dir - std::sin(toe_down) * kUp);
        p[23 + k] = hip;
        p[25 + k] = knee;
        p[27 + k] = ankle;
        p[29 + k] = ankle + (-0.28 * b.foot) * foot_dir + V3{0, 0, -0.6 * b.ankle_height};
        p[31 + k] = ankle + (0.78 * b.foot) * foot_dir + V3{0, 0, -0.7 * b.ankle_height};
        // Arm.
        const V3 shoulder = neck_base + trunk(V3{s * b.shoulder_half, 0, 0}) + V3{0, 0, -0.02 * b.torso};
        const auto [elbow, wrist] = two_bone(shoulder, t.wrist[i], b.upper_arm, b.forearm, t.elbow_pole[i]);
        const V3 along = unit(wrist - elbow);
        V3 across = cross(along, trunk.f);
        if (norm(across) < 1e-3) across = cross(along, kUp);
        across = unit(across);
        p[11 + k] = shoulder;
        p[13 + k] = elbow;
        p[15 + k] = wrist;
        p[17 + k] = wrist + (0.8 * b.hand) * along + (-s * 0.3 * b.hand) * across;  // pinky
        p[19 + k] = wrist + (0.95 * b.hand) * along + (s * 0.15 * b.hand) * across;  // index
        p[21 + k] = wrist + (0.45 * b.hand) * along + (s * 0.45 * b.hand) * across + (0.2 * b.hand) * trunk.f;
    }
    return p;
}

}  // namespace

bool in_picture(const Landmarks& frame) {
    for (int i : {0, 11, 12, 23, 24, 25, 26, 27, 28})
        if (frame[i][0] < 0 || frame[i][0] > kWidth || frame[i][1] < 0 || frame[i][1] > kHeight) return false;
    return true;
}

const char* name_of(Exercise exercise) {
    switch (exercise) {
        case Exercise::squat: return "squat";
        case Exercise::jumping_jack: return "jumping jack";
        case Exercise::arm_raise: return "arm raise";
        case Exercise::lateral_raise: return "lateral raise";
        case Exercise::step_in_place: return "stepping in place";
        case Exercise::stand_still: return "standing still";
        case Exercise::reach: return "reaching";
        case Exercise::sit_on_chair: return "sitting down on a chair";
        case Exercise::sit_on_sofa: return "sitting down on a sofa";
        case Exercise::bend_forward: return "bending forward";
        case Exercise::walk_past: return "walking past";
        case Exercise::turn_round: return "turning round";
        case Exercise::scratch_head: return "scratching the head";
        case Exercise::lean_sideways: return "leaning sideways";
        case Exercise::stretch_sideways: return "stretching sideways";
        case Exercise::talk_with_hands: return "talking with the hands";
    }
    return "?";
}

const char* name_of(Arms arms) {
    switch (arms) {
        case Arms::hanging: return "arms hanging";
        case Arms::forward: return "arms forward";
        case Arms::on_hips: return "hands on hips";
        case Arms::crossed: return "arms crossed";
        case Arms::behind_head: return "hands behind the head";
        case Arms::behind_head_elbows_forward: return "hands behind the head, elbows forward";
    }
    return "?";
}

bool behind_the_head(Arms arms) { return arms == Arms::behind_head || arms == Arms::behind_head_elbows_forward; }

std::string Placement::label() const {
    std::ostringstream out;
    out << "camera " << height << " m high, pitch " << pitch << ", " << distance << " m away, person turned " << turn;
    return out.str();
}

Take perform(Exercise exercise, const Performer& performer, const Placement& placement, int repetitions,
             double pixel_noise, uint32_t noise_seed) {
    const Choreography dance(exercise, performer, repetitions);
    Take take;
    take.repetitions = dance.counted();

    // The camera in the person's frame: in front of the person, `turn` degrees round to the side,
    // looking back horizontally at the person, then pitched.
    const double turn = rad(placement.turn);
    const V3 towards_camera{std::sin(turn), std::cos(turn), 0};
    const V3 lens = placement.distance * towards_camera + V3{0, 0, placement.height};
    const V3 level = (-1.0) * towards_camera;
    const double pitch = rad(placement.pitch);
    const V3 view = std::cos(pitch) * level + std::sin(pitch) * kUp;
    const V3 right = unit(cross(level, kUp));
    const V3 down = cross(view, right);

    std::mt19937 rng(noise_seed);
    std::normal_distribution<double> noise(0, pixel_noise), depth_noise(0, 0.01);
    const int frames = static_cast<int>(dance.seconds() * kFps);
    take.moves = dance.moves();
    for (int f = 0; f < frames; ++f) {
        const std::vector<V3> body = skeleton(dance.body(), dance.at(f / kFps));
        for (int i = 0; i < 2; ++i) {
            const V3 hip = body[23 + i], knee = body[25 + i], ankle = body[27 + i];
            const double bend = std::acos(std::clamp(dot(unit(knee - hip), unit(ankle - knee)), -1.0, 1.0));
            const double flexion = std::acos(std::clamp(dot(unit(knee - hip), V3{0, 0, -1}), -1.0, 1.0));
            take.knee_bend = std::max(take.knee_bend, bend * 180 / kPi);
            take.hip_flexion = std::max(take.hip_flexion, flexion * 180 / kPi);
        }
        const V3 hips = 0.5 * (body[23] + body[24]) - lens;
        const double hip_depth = dot(hips, view);
        Landmarks out(33);
        for (std::size_t i = 0; i < body.size(); ++i) {
            const V3 rel = body[i] - lens;
            const double depth = dot(rel, view);
            const double x = kWidth / 2.0 + placement.focal * dot(rel, right) / depth + noise(rng);
            const double y = kHeight / 2.0 + placement.focal * dot(rel, down) / depth + noise(rng);
            // The tracker's depth is rough: a little flatter than the truth, and noisy.
            const double z = 0.8 * (depth - hip_depth) * placement.focal / hip_depth / kWidth + depth_noise(rng);
            out[i] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
        }
        if (!in_picture(out)) take.framed = false;
        take.frames.push_back(std::move(out));
    }
    return take;
}

}  // namespace vexmoro::body_motion
