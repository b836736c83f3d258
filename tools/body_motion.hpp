#pragma once
// People exercising and going about their day in front of a webcam, frame by frame: an articulated
// skeleton whose hands and feet follow targets over time (two-bone inverse kinematics for the
// elbows and knees), with its feet on the floor, seen through a pinhole camera fixed in the room
// and given pixel noise. It yields the pose tracker's 33 landmarks per frame at 30 frames a second.
//
// The exercise pose samples are drawn from it (tools/pose_tables.cpp), frame by frame along whole
// repetitions, and the tests play it to the program. So the tests check the classifier on people,
// webcams and ways of moving drawn apart from the samples' (the goal suites' held-out half from wider
// ranges), not on motion of another making.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vexmoro::body_motion {

// x, y in pixels, z in frame widths relative to the hips (nearer is smaller), as the tracker gives.
using Landmarks = std::vector<std::array<float, 3>>;

constexpr double kFps = 30.0;
constexpr int kWidth = 640, kHeight = 480;

enum class Exercise {
    squat,
    jumping_jack,
    arm_raise,
    lateral_raise,
    step_in_place,
    stand_still,
    reach,
    // Everyday movement, which no counter should take for an exercise.
    sit_on_chair,      // sitting down, staying seated a while, standing up again
    sit_on_sofa,       // the same on a low seat, leaning back while seated
    bend_forward,      // from the hips, to pick something up from the floor
    walk_past,         // across the room past the camera, in view for part of the way
    turn_round,        // on the spot, in small steps
    scratch_head,      // one hand at a time
    lean_sideways,     // hands on the hips or hanging
    stretch_sideways,  // one arm over the head
    talk_with_hands,
};
const char* name_of(Exercise exercise);

// How a person holds the arms during a squat (and when resting between repetitions). Hands
// behind the head come two ways: the elbows wide to the sides, or high and forward.
enum class Arms { hanging, forward, on_hips, crossed, behind_head, behind_head_elbows_forward };
const char* name_of(Arms arms);
bool behind_the_head(Arms arms);

struct Performer {
    double height = 1.75;   // metres
    double legs = 1.0;      // leg length relative to an average build
    double shoulders = 1.0; // shoulder width relative to an average build
    Arms arms = Arms::hanging;
    double depth = 1.0;     // of each repetition, relative to a full one (a squat to thighs level)
    double tempo = 1.0;     // repetitions per unit of time relative to an average pace
    // Stepping in place: how far the hip flexes as the knee comes up (degrees; 0: a brisk step,
    // the ankle a quarter of the height up), and the pace in steps a second (0: a brisk pace that
    // follows `tempo`).
    double step_flexion = 0;
    double steps_per_second = 0;
    double seated = 3.0;    // seconds spent on the seat when sitting down
    // Seconds each repetition is held at its far point (arms up, the bottom of a squat); 0: the
    // moment an average repetition takes there.
    double hold = 0;
    // How this person moves, relative to an average one: the trunk's lean forward in a squat, how
    // far the knees point out in a squat, the arms' swing in a step; the feet's extra distance
    // apart (metres each side), and how far the shin folds back under a lifted knee (degrees).
    double lean = 1.0, knees_out = 1.0, arm_swing = 1.0;
    double stance = 0, shin_back = 12;
    // How high a jumping jack's arms go, relative to a full one (below 1, they open in a V), and
    // how much further one foot goes out than the other (relative; negative: the right one).
    double arms_top = 1.0, jack_skew = 0;
    uint32_t seed = 1;      // small differences between repetitions
};

// Where the webcam stands, relative to where the person stands.
struct Placement {
    double height = 1.0;    // lens above the floor, metres
    double pitch = 0.0;     // degrees, negative looks down
    double distance = 3.0;  // to the person's feet along the floor, metres
    double turn = 0.0;      // degrees the person is turned away from facing the camera
    double focal = 520.0;   // pixels
    std::string label() const;
};

struct Take {
    std::vector<Landmarks> frames;
    int repetitions = 0;    // for stepping, the steps
    bool framed = true;     // head to ankles inside the picture in every frame
    // When each repetition (each step) starts and ends, in seconds from the first frame.
    std::vector<std::array<double, 2>> moves;
    // The most the knees bent and the hips flexed in the take, degrees (0: straight).
    double knee_bend = 0, hip_flexion = 0;
};

// Whether the head, shoulders, hips, knees and ankles of `frame` lie inside the picture.
bool in_picture(const Landmarks& frame);

// `repetitions` of `exercise` (steps for stepping in place, reaches for reaching, sittings,
// bends, turns, scratches, leans, stretches; ignored for standing still, walking past and talking),
// with a second of standing before and after, seen from `placement`.
// `pixel_noise`: standard deviation of the noise on x and y.
Take perform(Exercise exercise, const Performer& performer, const Placement& placement, int repetitions,
             double pixel_noise = 1.5, uint32_t noise_seed = 7);

}  // namespace vexmoro::body_motion
