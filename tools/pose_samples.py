#!/usr/bin/python3
"""Makes the pose sample tables of the body module from a posed 3-D skeleton seen by a webcam.

No recorded exercise footage exists for the shipped modes, so the samples are generated. A skeleton
with human proportions is posed (joint angles, random build and arm positions) and stood with its
feet on the floor, and seen by a 640x480 pinhole camera that stays where a webcam stands: on a
desk, a monitor, a shelf or a TV, 0.45 to 1.7 m above the floor, 1.5 to 4 m away, pointed at about
the middle of the person, who is turned up to 30 degrees from it. A placement that does not show
the body from head to ankles is drawn again.

The exercises without equipment are made scene by scene: one person seen from one placement gives
a sample of every state (standing at rest, the bottom of a squat, arms up, a jumping jack open, a
step of each leg from a light one to high knees), so the classes differ only in what tells them
apart, and a live pose finds neighbours of every class from the same kind of body and camera. Each
scene then adds, from a random stream of its own so that its first draws stay as they were, more
of the resting class (the hands behind the head with the elbows forward, seated on a chair and on
a sofa, on the way down onto a seat or up from it, the knees a little bent, turning round on the
spot) and squats of every depth from a half squat to deep. The resting class also holds bending forward, walking across the
room and turning round.

Rows are written in the pose tracker's landmark order:

    name,x0,y0,z0,...,x32,y32,z32      (x, y in pixels; z relative to the hips, in frame widths)

one CSV file per pose class, one folder per exercise mode. The same seed gives the same files.

    /usr/bin/python3 tools/pose_samples.py                     # writes data/ml_models/body/
    /usr/bin/python3 tools/pose_samples.py --out DIR --seed 7 --count 20
"""
import argparse
import math
import os

import numpy as np

WIDTH, HEIGHT = 640, 480

# Pose tracker landmark order (33 landmarks).
NAMES = [
    "nose", "left_eye_inner", "left_eye", "left_eye_outer", "right_eye_inner", "right_eye",
    "right_eye_outer", "left_ear", "right_ear", "mouth_left", "mouth_right", "left_shoulder",
    "right_shoulder", "left_elbow", "right_elbow", "left_wrist", "right_wrist", "left_pinky",
    "right_pinky", "left_index", "right_index", "left_thumb", "right_thumb", "left_hip", "right_hip",
    "left_knee", "right_knee", "left_ankle", "right_ankle", "left_heel", "right_heel",
    "left_foot_index", "right_foot_index",
]
INDEX = {name: i for i, name in enumerate(NAMES)}
FEET = [INDEX[n] for n in ("left_ankle", "right_ankle", "left_heel", "right_heel", "left_foot_index",
                           "right_foot_index")]
# What must be in the picture: a tracker admits the whole pose only with the ankles in view.
FRAMED = [INDEX[n] for n in ("nose", "left_shoulder", "right_shoulder", "left_hip", "right_hip",
                             "left_knee", "right_knee", "left_ankle", "right_ankle")]

# Body coordinates in metres: origin between the hips, x towards the person's left (the image's
# right when the person faces the camera), y down, z away from the camera (the person faces -z).
# The camera's coordinates are the same axes: x right, y down, z along its view.
X = np.array([1.0, 0.0, 0.0])
DOWN = np.array([0.0, 1.0, 0.0])
Z = np.array([0.0, 0.0, 1.0])
FORWARD = -Z


def rot_x(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[1, 0, 0], [0, c, -s], [0, s, c]])


def rot_y(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])


def rot_z(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]])


def rot_axis(axis, a):
    axis = axis / np.linalg.norm(axis)
    x, y, z = axis
    c, s, t = math.cos(a), math.sin(a), 1 - math.cos(a)
    return np.array([
        [t * x * x + c, t * x * y - s * z, t * x * z + s * y],
        [t * x * y + s * z, t * y * y + c, t * y * z - s * x],
        [t * x * z - s * y, t * y * z + s * x, t * z * z + c],
    ])


def limb_direction(side, abduction, flexion):
    """A limb hanging down, swung out sideways by `abduction` and forward by `flexion` (degrees)."""
    d = rot_z(-side * math.radians(abduction)) @ DOWN  # side +1: towards +x
    return rot_x(-math.radians(flexion)) @ d  # forward: towards -z


def fold(side, upper, bend, turn):
    """The forearm of an upper arm pointing along `upper`, bent by `bend` degrees at the elbow. The
    direction of the bend turns about the upper arm with `turn`: 0 bends the forearm forwards (a
    curl), 90 inwards across the body for a hanging arm (hands on hips, arms crossed) and downwards
    for an arm held out, -90 upwards for an arm held out (a press)."""
    towards = FORWARD - (FORWARD @ upper) * upper
    if np.linalg.norm(towards) < 0.3:  # an arm pointing forwards bends upwards
        towards = -DOWN - (-DOWN @ upper) * upper
    towards = rot_axis(upper, side * math.radians(turn)) @ (towards / np.linalg.norm(towards))
    b = math.radians(bend)
    return math.cos(b) * upper + math.sin(b) * towards


def build(rng):
    """Segment lengths of one person (metres). Hip landmarks sit from narrow to wide apart: trackers
    place them anywhere between the hip joints and the outside of the hips."""
    height = rng.uniform(1.50, 1.98)
    j = lambda: rng.uniform(0.93, 1.07)  # noqa: E731
    return {
        "hip": rng.uniform(0.05, 0.09) * height,
        "shoulder": rng.uniform(0.098, 0.122) * height,
        "torso": 0.29 * height * j(),
        "neck": 0.12 * height * j(),
        "upper_arm": 0.186 * height * j(),
        "forearm": 0.146 * height * j(),
        "hand": 0.06 * height * j(),
        "thigh": 0.245 * height * j(),
        "shin": 0.246 * height * j(),
        "foot": 0.09 * height * j(),
        "head": 0.06 * height * j(),
    }


def skeleton(b, p):
    """The 33 landmarks of a body with lengths `b` in the pose `p` (joint angles in degrees)."""
    pts = {}
    lean = rot_x(math.radians(p["lean"])) @ rot_y(math.radians(p.get("twist", 0.0)))
    shoulder_centre = lean @ np.array([0.0, -b["torso"], 0.0])
    side_axis = lean @ X
    for side, name in ((1, "left"), (-1, "right")):
        hip = np.array([side * b["hip"], 0.0, 0.0])
        # The leg's own frame: turned out about its length (knee and toes pointing outwards), swung
        # out sideways, swung forwards. The knee is a hinge in the leg's plane.
        turned_out = rot_y(-side * math.radians(p.get(name + "_hip_rot", 0.0)))
        leg = rot_x(-math.radians(p[name + "_hip_flex"])) @ rot_z(-side * math.radians(p[name + "_hip_abd"])) @ turned_out
        thigh = leg @ DOWN
        knee = hip + b["thigh"] * thigh
        shin = leg @ rot_x(math.radians(p[name + "_knee"])) @ DOWN  # folds backwards
        ankle = knee + b["shin"] * shin
        toes = turned_out @ FORWARD
        heel = ankle + np.array([0.0, 0.04, 0.0]) * b["foot"] / 0.09 - 0.05 * b["foot"] / 0.09 * toes
        toe = ankle + np.array([0.0, 0.05, 0.0]) + b["foot"] * 1.5 * toes
        shoulder = shoulder_centre + side * b["shoulder"] * side_axis
        upper = limb_direction(side, p[name + "_sh_abd"], p[name + "_sh_flex"])
        fore = lean @ fold(side, upper, p[name + "_elbow"], p.get(name + "_elbow_turn", 0.0))
        upper = lean @ upper
        elbow = shoulder + b["upper_arm"] * upper
        wrist = elbow + b["forearm"] * fore
        across = np.cross(fore, FORWARD)
        across = across / max(np.linalg.norm(across), 1e-6)
        pts[name + "_hip"], pts[name + "_knee"], pts[name + "_ankle"] = hip, knee, ankle
        pts[name + "_heel"], pts[name + "_foot_index"] = heel, toe
        pts[name + "_shoulder"], pts[name + "_elbow"], pts[name + "_wrist"] = shoulder, elbow, wrist
        pts[name + "_index"] = wrist + b["hand"] * fore + 0.01 * side * across
        pts[name + "_pinky"] = wrist + 0.85 * b["hand"] * fore + 0.035 * side * across
        pts[name + "_thumb"] = wrist + 0.5 * b["hand"] * fore - 0.03 * side * across + 0.02 * FORWARD
    up = -lean @ DOWN
    fwd = lean @ FORWARD
    head_tilt = rot_axis(side_axis, math.radians(p["head_tilt"]))
    nose = shoulder_centre + b["neck"] * up + head_tilt @ (0.1 * fwd) * b["head"] / 0.105 + head_tilt @ (0.3 * b["head"] * up)
    eye_level = nose + 0.035 * up + 0.02 * -fwd
    for side, name in ((1, "left"), (-1, "right")):
        pts[name + "_eye_inner"] = eye_level + side * 0.018 * side_axis
        pts[name + "_eye"] = eye_level + side * 0.032 * side_axis
        pts[name + "_eye_outer"] = eye_level + side * 0.045 * side_axis
        pts[name + "_ear"] = nose + side * 0.075 * side_axis + 0.02 * up + 0.09 * -fwd
    pts["mouth_left"] = nose - 0.035 * up + 0.025 * side_axis + 0.01 * -fwd
    pts["mouth_right"] = nose - 0.035 * up - 0.025 * side_axis + 0.01 * -fwd
    pts["nose"] = nose
    return np.array([pts[n] for n in NAMES])


def set_arm(p, s, abd, flex, elbow, turn=0.0):
    p[s + "_sh_abd"], p[s + "_sh_flex"], p[s + "_elbow"], p[s + "_elbow_turn"] = abd, flex, elbow, turn


def set_leg(p, s, abd, flex, knee, turned_out=None):
    p[s + "_hip_abd"], p[s + "_hip_flex"], p[s + "_knee"] = abd, flex, knee
    if turned_out is not None:
        p[s + "_hip_rot"] = turned_out


def raised(elevation, plane):
    """Abduction and flexion of an arm raised by `elevation` degrees in the plane `plane` degrees
    round from straight out to the side (0) towards straight ahead (90)."""
    e, f = math.radians(elevation), math.radians(plane)
    abduction = math.asin(max(-1.0, min(1.0, math.sin(e) * math.cos(f))))
    flexion = math.atan2(math.sin(e) * math.sin(f), math.cos(e))
    return math.degrees(abduction), math.degrees(flexion)


def raised_arm(u):
    """An arm raised partway, ahead or on the diagonal."""
    return (*raised(u(20, 110), u(35, 90)), u(0, 30), u(-10, 20))


# Arm positions of a person who is not exercising, per side: (abduction, flexion, elbow, turn).
RESTING_ARMS = {
    "hanging": lambda u: (u(2, 18), u(-12, 20), u(0, 30), u(-20, 30)),
    "bent": lambda u: (u(5, 30), u(-10, 30), u(30, 110), u(-10, 40)),
    "on_hips": lambda u: (u(30, 55), u(-25, 5), u(70, 120), u(55, 95)),
    "crossed": lambda u: (u(-5, 15), u(10, 45), u(95, 135), u(65, 100)),
    "clasped": lambda u: (u(0, 15), u(5, 35), u(50, 95), u(40, 75)),
    "forward": lambda u: (u(0, 30), u(30, 105), u(0, 40), u(-10, 20)),
    "ahead": lambda u: (u(0, 20), u(70, 105), u(0, 25), u(-10, 20)),
    "raised": raised_arm,
    "aside": lambda u: (u(20, 60), u(-10, 25), u(0, 40), u(-10, 20)),
    # Fingers laced behind the head or resting on it, elbows out to the sides at about head
    # height: below the elbows of raised arms, which is what tells the two apart.
    "behind_head": lambda u: (u(108, 136), u(-25, 15), u(125, 155), u(-100, -80)),
    "on_head": lambda u: (u(118, 140), u(-10, 20), u(105, 135), u(-100, -80)),
    # Fingers laced behind the head with the elbows drawn in, high and forward beside the face or
    # in front of it: they come up almost as high as raised arms.
    "behind_head_forward": lambda u: (*raised(u(110, 135), u(90, 120)), u(130, 165), u(-100, -70)),
}
BOTH_SIDES = ("hanging", "bent", "on_hips", "crossed", "clasped", "forward", "ahead", "raised", "aside",
              "behind_head", "on_head")


def resting_arms(rng, p, styles=BOTH_SIDES):
    """Both arms in one resting style, now and then one arm in another."""
    style = styles[rng.integers(len(styles))]
    p["style"] = style
    for s in ("left", "right"):
        set_arm(p, s, *RESTING_ARMS[style](rng.uniform))
    if rng.uniform() < 0.3:
        other = BOTH_SIDES[rng.integers(len(BOTH_SIDES))]
        set_arm(p, ("left", "right")[rng.integers(2)], *RESTING_ARMS[other](rng.uniform))


def standing_legs(rng, p):
    u = rng.uniform
    for s in ("left", "right"):
        set_leg(p, s, u(-3, 9), u(-6, 8), u(0, 14), u(-5, 25))


def standing(rng):
    """Standing, arms hanging, bent, on the hips, crossed, clasped, reaching forward or aside;
    now and then resting on one leg, or with both knees bent partway (the way into a squat and out
    of it)."""
    u = rng.uniform
    p = {"lean": u(-4, 10), "twist": u(-12, 12), "head_tilt": u(-12, 12)}
    standing_legs(rng, p)
    legs = u()
    if legs < 0.35:
        bend = u(10, 45)
        p["lean"] = u(0, 8) + 0.5 * bend
        for s in ("left", "right"):
            set_leg(p, s, u(-2, 18), bend + u(-4, 4), bend + u(5, 35), u(0, 35))
    elif legs < 0.5:
        set_leg(p, ("left", "right")[rng.integers(2)], u(-3, 9), u(0, 22), u(5, 30))
    resting_arms(rng, p)
    return p


def bending_forward(rng):
    """Bending forward from the hips to pick something up: legs nearly straight, the trunk
    forward, the arms hanging towards the floor or one reaching."""
    u = rng.uniform
    lean = u(45, 95)
    p = {"lean": lean, "twist": u(-15, 15), "head_tilt": u(-10, 25), "side_bend": u(-8, 8)}
    for s in ("left", "right"):
        bend = u(0, 20)
        set_leg(p, s, u(-3, 12), u(-5, 12) + 0.5 * bend, bend + u(0, 15))
    for s in ("left", "right"):
        set_arm(p, s, u(0, 20), lean + u(-25, 20), u(0, 35))  # hanging: the trunk's lean forward
    if u() < 0.3:
        resting_arms(rng, p, ("hanging", "on_hips", "bent"))
    return p


def walking_across(rng):
    """Walking across the room, seen from the side or obliquely: one leg forward, the other
    behind, or a leg swinging through with the knee bent; the arms swinging against the legs."""
    u = rng.uniform
    p = {"lean": u(0, 10), "twist": u(-10, 10), "head_tilt": u(-12, 12), "side_bend": u(-4, 4)}
    front, back = ("left", "right") if u() < 0.5 else ("right", "left")
    if u() < 0.5:  # both feet down, the stride open
        set_leg(p, front, u(-3, 6), u(12, 32), u(0, 15))
        set_leg(p, back, u(-3, 6), -u(8, 24), u(0, 20))
    else:  # one leg swinging through
        set_leg(p, front, u(-3, 6), u(0, 30), u(25, 65))
        set_leg(p, back, u(-3, 6), -u(0, 18), u(0, 12))
    swing = u(5, 35)
    set_arm(p, front, u(3, 15), -swing, u(5, 40))
    set_arm(p, back, u(3, 15), swing, u(5, 45))
    p["turn"] = (1 if u() < 0.5 else -1) * u(45, 135)
    return p


def turned_away(rng):
    """Standing or turning round on the spot, turned further from the camera than the exercises
    are done, small steps included."""
    u = rng.uniform
    p = standing(rng)
    if u() < 0.5:
        set_leg(p, ("left", "right")[rng.integers(2)], u(-5, 15), u(0, 28), u(10, 50), u(-20, 40))
    p["turn"] = (1 if u() < 0.5 else -1) * u(35, 180)
    return p


def standing_with_weights(rng):
    """Standing between repetitions with weights: arms hanging, curled, at the shoulders for a
    press, or held out in front."""
    u = rng.uniform
    p = standing(rng)
    p["twist"] = u(-8, 8)
    style = rng.integers(7)
    for s in ("left", "right"):
        if style == 0:
            set_arm(p, s, u(2, 15), u(-10, 15), u(0, 35))
        elif style == 1:
            set_arm(p, s, u(2, 15), u(-10, 20), u(35, 145))  # curl
        elif style == 2:
            set_arm(p, s, u(70, 100), u(-5, 25), u(70, 110), u(-105, -75))  # press, elbows out
        elif style == 3:
            set_arm(p, s, u(0, 20), u(45, 110), u(0, 30))  # front raise
        elif style == 4:
            set_arm(p, s, u(15, 55), u(-10, 20), u(0, 35))  # partway out
        elif style == 5:
            set_arm(p, s, u(140, 178), u(0, 30), u(0, 40), u(-100, -60))  # press, arms overhead
        else:
            set_arm(p, s, *raised_arm(u))  # a raise ahead or on the diagonal
    return p


def arms_out(rng):
    """A lateral raise at its top: both arms held out sideways at about shoulder height."""
    u = rng.uniform
    p = standing(rng)
    p["twist"] = u(-6, 6)
    standing_legs(rng, p)
    for s in ("left", "right"):
        set_arm(p, s, u(68, 110), u(-8, 25), u(0, 45), u(-10, 100))
    return p


NO_EQUIPMENT = ("idle", "squat_down", "jumping_jack_open", "arms_up", "walking_left", "walking_right")
EQUIPMENT = {"idle": standing_with_weights, "arms_out": arms_out}
# With weights the resting class covers many arm positions, so it gets more samples.
WEIGHT = {"idle": 3}


def on_floor(points, turn):
    """The body turned by `turn` (radians, about the vertical) and stood on the floor: the lowest
    foot point at height 0 (y = 0, y down), the middle of the ankles at x = z = 0."""
    turned = points @ rot_y(turn).T
    ankles = (turned[INDEX["left_ankle"]] + turned[INDEX["right_ankle"]]) / 2
    floor = turned[FEET, 1].max()
    return turned - np.array([ankles[0], floor, ankles[2]])


def view(points, rng, tries=200):
    """A webcam placement that shows the body from head to ankles: pixels and tracker z, or None."""
    for _ in range(tries):
        seen = project(points, camera(rng))
        if seen is not None:
            return noisy(seen, rng)
    return None


def leg_down(p, side):
    """The pose with the leg of `side` hanging straight, the foot on the floor."""
    q = dict(p)
    set_leg(q, side, p[side + "_hip_abd"], 0.0, 0.0)
    return q


def sample(rng, pose):
    """One pose of a class from a random person, turned and seen from a random webcam placement;
    with the kind of pose, where a class has several."""
    while True:
        p = pose(rng)
        turn = math.radians(p.get("turn", rng.uniform(-30, 30)))
        points = on_floor(skeleton(build(rng), p), turn)
        landmarks = view(points, rng)
        if landmarks is not None:
            return landmarks, p.get("kind")


def rest(rng):
    """A person at rest between repetitions, facing the camera more or less: standing, now and
    then with the knees a little bent or the weight on one leg, the arms anywhere a person holds
    them."""
    u = rng.uniform
    p = {"lean": u(-4, 8), "twist": u(-10, 10), "head_tilt": u(-12, 12)}
    standing_legs(rng, p)
    legs = u()
    if legs < 0.2:
        bend = u(4, 18)
        for s in ("left", "right"):
            set_leg(p, s, u(-2, 12), bend + u(-3, 3), bend + u(4, 18), u(0, 30))
    elif legs < 0.35:
        set_leg(p, ("left", "right")[rng.integers(2)], u(-3, 9), u(0, 12), u(5, 22))
    resting_arms(rng, p)
    return p


def squat_from(rng, r, depth=None, knees_in=False):
    """The person of rest pose `r` at the bottom of a squat, `depth` 0 a half squat (the knees
    bent about 45 to 65 degrees) to 1 deep, drawn when not given: hips back and down, knees forward
    and out (or, `knees_in`, caving in between the feet, a common fault), the trunk forward (less
    with the hands behind the head), the arms held as they were or put forward."""
    u = rng.uniform
    p = dict(r)
    if depth is None:
        depth = u(0, 1)
    lean = 10 + 36 * depth + u(-8, 8)
    p["lean"] = lean * (u(0.55, 0.9) if r["arms"] in BEHIND_HEAD else 1.0)
    p["twist"] = u(-6, 6)
    for s in ("left", "right"):
        flex = 36 + 78 * depth + u(-4, 4)
        abduction, turned_out = (u(0, 10), u(-40, -15)) if knees_in else (u(8, 26), u(5, 40))
        set_leg(p, s, abduction, flex, flex + u(10, 30), turned_out)
    if r["arms"] in ("raised", "aside", "ahead") or u() < 0.25:
        for s in ("left", "right"):
            set_arm(p, s, u(0, 20), u(60, 105), u(0, 35))  # held out forward
    return p


def seated_from(rng, r, low):
    """The person of rest pose `r` seated on a chair or, `low`, on a sofa: the thighs about level
    (the hips below the knees on a low seat), the shins near upright or the feet put forward, the
    trunk upright or leaning back; the hands on the thighs, beside the hips or held as at rest."""
    u = rng.uniform
    p = dict(r)
    flex = u(92, 118) if low else u(76, 100)
    p["lean"] = u(-30, 2) if low else u(-10, 6)  # a squat's trunk goes well forward
    p["twist"] = u(-8, 8)
    for s in ("left", "right"):
        f = flex + u(-6, 6)
        set_leg(p, s, u(-2, 18), f, f + u(-25, 15), u(0, 35))
    hands = u()
    for s in ("left", "right"):
        if hands < 0.4:  # on the thighs
            set_arm(p, s, u(2, 22), u(15, 50) - p["lean"], u(20, 75), u(-10, 40))
        elif hands < 0.6:  # beside the hips, on the seat
            set_arm(p, s, u(15, 35), u(-20, 10) - p["lean"], u(0, 30), u(-10, 30))
    return p


def sitting_down_from(rng, r):
    """The person of rest pose `r` on the way down onto a seat behind them, or up from it: the hips
    back over the seat, the shins near upright, the trunk well forward halfway and less near the
    seat (a squat's trunk goes furthest forward at the bottom), the arms as they were, reaching
    forward or towards the thighs."""
    u = rng.uniform
    p = dict(r)
    flex = u(20, 85)
    p["lean"] = u(15, 55) if flex < 55 else u(5, 35)
    for s in ("left", "right"):
        f = flex + u(-5, 5)
        set_leg(p, s, u(0, 16), f, f + u(-10, 12), u(0, 30))
    reach = u()
    for s in ("left", "right"):
        if reach < 0.35:
            set_arm(p, s, u(0, 20), u(40, 90), u(0, 40))
        elif reach < 0.6:
            set_arm(p, s, u(2, 22), u(10, 45), u(20, 75), u(-10, 40))
    return p


def crouching_from(rng, r):
    """The person of rest pose `r` with both knees a little bent, as on the way into a squat or a
    seat and out of it."""
    u = rng.uniform
    p = dict(r)
    bend, fold = u(8, 30), u(4, 24)
    p["lean"] = r["lean"] + u(0, 1.4) * bend
    for s in ("left", "right"):  # both alike: one knee bent more than the other is a step
        set_leg(p, s, u(-2, 16), bend + u(-3, 3), bend + fold + u(-3, 3), u(0, 35))
    return p


def holding_head(rng, r):
    """The person of rest pose `r` with the hands behind the head, the elbows drawn forward."""
    p = dict(r)
    p["arms"] = "behind_head_forward"
    for s in ("left", "right"):
        set_arm(p, s, *RESTING_ARMS["behind_head_forward"](rng.uniform))
    return p


def step_from(rng, r, side, lift):
    """The person of rest pose `r` stepping in place, the knee of `side` lifted by `lift` degrees
    of hip flexion, the shin near upright or a little folded back; the arms as they were or
    swinging against the legs."""
    u = rng.uniform
    p = dict(r)
    other = "right" if side == "left" else "left"
    set_leg(p, side, u(-5, 12), lift, lift + u(0, 40) * (0.5 + lift / 90), u(-10, 25))
    set_leg(p, other, u(-3, 7), u(-8, 8), u(0, 20))
    if u() < 0.5:
        swing = u(0, 35)
        set_arm(p, side, u(3, 18), -swing + u(-5, 5), u(0, 70))
        set_arm(p, other, u(3, 18), swing + u(-5, 5), u(0, 70))
    return p


def arms_up_from(rng, r):
    """Both arms raised above the head, sideways or in front, the elbows well over the head."""
    u = rng.uniform
    p = dict(r)
    forward = u() < 0.5
    for s in ("left", "right"):
        set_leg(p, s, u(-3, 7), u(-5, 8), u(0, 10))
        if forward:
            set_arm(p, s, u(0, 30), u(152, 180), u(0, 30))
        else:
            set_arm(p, s, u(152, 178), u(0, 25), u(0, 30), u(-20, 20))
    return p


def jack_from(rng, r):
    u = rng.uniform
    p = dict(r)
    for s in ("left", "right"):
        set_leg(p, s, u(13, 30), u(-5, 8), u(0, 20))
        set_arm(p, s, u(125, 178), u(-10, 20), u(0, 35), u(-20, 20))
    return p


def kind_named(pose):
    """`pose` with its name as the kind of idle pose, which the sample names carry."""
    def draw(rng):
        p = pose(rng)
        p["kind"] = pose.__name__
        return p
    return draw


def camera(rng):
    """A webcam placement: height above the floor, distance, pitch, focal length, yaw, roll. People
    point the webcam at themselves: it looks at about the middle of the body, give or take, with the
    person a little off the middle of the picture now and then."""
    height, distance = rng.uniform(0.45, 1.7), rng.uniform(1.5, 4.0)
    aim = rng.uniform(0.7, 1.2)  # metres above the floor
    pitch = math.atan2(aim - height, distance) + math.radians(rng.uniform(-6, 6))
    return (height, distance, pitch, rng.uniform(440, 660), math.radians(rng.uniform(-8, 8)),
            math.radians(rng.uniform(-3, 3)))


def project(points, placement, framed=True):
    """Pixels and tracker z of body points seen from `placement`, or None when the body is not in
    the picture from head to ankles."""
    height, distance, pitch, focal, yaw, roll = placement
    world = points + np.array([0.0, height, distance])  # camera at the origin, floor at y = height
    placed = world @ (rot_y(yaw) @ rot_x(pitch) @ rot_z(roll))
    if placed[:, 2].min() < 0.3:
        return None
    x = WIDTH / 2 + focal * placed[:, 0] / placed[:, 2]
    y = HEIGHT / 2 + focal * placed[:, 1] / placed[:, 2]
    if framed and not (np.all((x[FRAMED] > 0) & (x[FRAMED] < WIDTH)) and np.all((y[FRAMED] > 0) & (y[FRAMED] < HEIGHT))):
        return None
    hips = (placed[INDEX["left_hip"]] + placed[INDEX["right_hip"]]) / 2
    return np.column_stack([x, y, (placed[:, 2] - hips[2]) * focal / hips[2] / WIDTH])


# Pixel noise of the samples (standard deviation). They are left exact: the live pose brings the
# tracker's jitter of its own, and noise on both sides only adds to every distance.
PIXEL_NOISE = 0.0


def noisy(landmarks, rng):
    out = landmarks.copy()
    out[:, :2] += rng.normal(0, PIXEL_NOISE, size=(len(out), 2))
    return out


def step_seen(lifted, lowered, side):
    """Whether the picture shows the leg of `side` lifted: against the same body with that leg
    down, seen from the same place, its knee or its ankle moved by 0.3 of the torso. Seen from
    above and close, a knee coming forward hardly moves in the picture, and such a pose would
    teach the classifier that standing is a step."""
    torso = np.linalg.norm((lowered[11, :2] + lowered[12, :2]) / 2 - (lowered[23, :2] + lowered[24, :2]) / 2)
    moved = np.linalg.norm(lifted[:, :2] - lowered[:, :2], axis=1)
    return max(moved[INDEX[side + "_knee"]], moved[INDEX[side + "_ankle"]]) > STEP_SEEN * torso


STEP_SEEN = 0.3
# Samples of standing at rest per scene: as many as the steps of both legs, so that a pose between
# the two finds as many of each.
IDLE_RESTS = 4
# Steps per leg in each scene, their hip flexion spread from a light step to high knees.
STEP_LIFTS = ((28, 50), (50, 92))


BEHIND_HEAD = ("behind_head", "on_head", "behind_head_forward")
# Poses added to each scene from a random stream of their own: hands behind the head, seated on
# a chair and on a sofa, sitting down or getting up, the knees a little bent (all at rest); the
# bottom of squats, their depths spread from a half squat to deep, the first with the hands
# behind the head, the deepest with the knees caving in; turning round on the spot (at rest).
HOLDS, SEATS, SIT_DOWNS, CROUCHES, SQUATS, TURNS = 2, 1, 3, 3, 4, 4
# How far a body turning round on the spot is turned from the camera (degrees), and how far its
# moving foot comes off the floor (degrees of hip flexion).
TURNED, TURN_LIFT = (40, 100), 20


def scene_additions(rng, r, rests, turn):
    """The poses added to a scene of rest pose `r` (its other rests `rests`, turned by `turn`),
    class by class, each with the angle it is turned by and its kind."""
    u = rng.uniform
    idle = [(holding_head(rng, rests[-1]), "hands_behind_head") for _ in range(HOLDS)]
    for _ in range(SEATS):
        idle += [(seated_from(rng, r, False), "chair"), (seated_from(rng, r, True), "sofa")]
    idle += [(sitting_down_from(rng, r), "sitting_down") for _ in range(SIT_DOWNS)]
    idle += [(crouching_from(rng, r), "knees_bent") for _ in range(CROUCHES)]
    squats = []
    for i in range(SQUATS):
        held = holding_head(rng, r) if i == 0 else r
        depth = (i + u()) / SQUATS
        knees_in = i == SQUATS - 1
        squats.append((squat_from(rng, held, depth, knees_in), "%s_depth%d%s" % (held["arms"], round(100 * depth), "_knees_in" * knees_in)))
    added = {"idle": [(p, turn, k) for p, k in idle], "squat_down": [(p, turn, k) for p, k in squats]}
    added["idle"] += [turning_from(rng, r, turn) for _ in range(TURNS)]
    return added


def turning_from(rng, r, turn):
    """The person of rest pose `r` turning round on the spot, seen from the scene's camera: one
    foot a little off the floor, the body turned further than the exercises are done, mostly on
    from the way the scene is turned (`turn`). The last foot lifted in a turn is otherwise
    nearer to the scene's steps than to anything at rest. Returns the pose, its angle and kind."""
    u = rng.uniform
    side = ("left", "right")[rng.integers(2)]
    p = step_from(rng, r, side, u(0, TURN_LIFT))
    angle = math.copysign(math.radians(u(*TURNED)), turn if u() < 0.7 else -turn)
    return p, angle, "turning"


def scene(rng, more):
    """One person, turned up to 30 degrees from one webcam placement, in every state of the
    exercises without equipment: at rest, at the bottom of a squat, stepping with either leg,
    arms up, a jumping jack open; with `more` (a random stream of its own), the poses the scene
    adds from it. The classes then differ only in what makes them differ, and a live pose finds
    its neighbours of every class from the same kind of body and camera."""
    body = build(rng)
    turn = math.radians(rng.uniform(-30, 30))
    r = rest(rng)
    r["arms"] = r.pop("style", "")
    rests = [r]
    for _ in range(IDLE_RESTS - 1):
        again = rest(rng)  # the same arms, the legs standing anew
        for key in [k for k in r if k.endswith(("_sh_abd", "_sh_flex", "_elbow", "_elbow_turn"))]:
            again[key] = r[key]
        rests.append(again)
    poses = {"idle": rests, "squat_down": [squat_from(rng, r)], "arms_up": [arms_up_from(rng, r)],
             "jumping_jack_open": [jack_from(rng, r)], "walking_left": [], "walking_right": []}
    for side in ("left", "right"):
        for lo, hi in STEP_LIFTS:
            poses["walking_" + side].append(step_from(rng, r, side, rng.uniform(lo, hi)))
    turns = {c: [turn] * len(ps) for c, ps in poses.items()}
    # Turning round on the spot with small steps, seen from the same place: turned further than
    # the exercises are done.
    poses["idle"].append(step_from(rng, r, ("left", "right")[rng.integers(2)], rng.uniform(0, 40)))
    turns["idle"].append(math.copysign(math.radians(rng.uniform(40, 80)), turn))
    points = {c: [on_floor(skeleton(body, p), t) for p, t in zip(ps, turns[c])] for c, ps in poses.items()}
    for _ in range(200):
        placement = camera(rng)
        seen = {c: [project(p, placement) for p in ps] for c, ps in points.items()}
        if all(s is not None for c in ("idle", "squat_down") for s in seen[c]):
            break
    else:
        return {}
    rows = {}
    for c, ss in seen.items():
        for i, s in enumerate(ss):
            if s is None:
                continue
            if c.startswith("walking_"):
                side = c[len("walking_"):]
                if not step_seen(s, project(on_floor(skeleton(body, leg_down(poses[c][i], side)), turn), placement, False), side):
                    continue
            rows.setdefault(c, []).append((noisy(s, rng), r["arms"] if c != "idle" else "standing"))
    for c, added in scene_additions(more, r, rests, turn).items():
        for p, t, kind in added:
            s = project(on_floor(skeleton(body, p), t), placement)
            if s is not None:
                rows.setdefault(c, []).append((s, kind))
    return rows


def write_rows(folder, class_name, samples):
    rows = []
    for i, (landmarks, kind) in enumerate(samples):
        values = ",".join("%.4f" % v for v in landmarks.reshape(-1))
        name = class_name + ("_" + kind if kind else "")
        rows.append("%s_%04d,%s\n" % (name, i, values))
    with open(os.path.join(folder, class_name + ".csv"), "w", newline="") as f:
        f.writelines(rows)


def write_tables(out, seed, count):
    """Writes every table; returns their paths relative to `out`."""
    written = []
    rng = np.random.default_rng([seed, 0])  # each mode's tables from a random stream of their own
    folder = os.path.join(out, "no_equipment")
    os.makedirs(folder, exist_ok=True)
    tables = {c: [] for c in NO_EQUIPMENT}
    for i in range(count):
        for c, rows in scene(rng, np.random.default_rng([seed, 2, i])).items():
            tables[c].extend(rows)
        for pose in (turned_away, turned_away, bending_forward if rng.uniform() < 0.5 else walking_across):
            tables["idle"].append(sample(rng, kind_named(pose)))
    for class_name, samples in tables.items():
        write_rows(folder, class_name, samples)
        written.append("no_equipment/" + class_name + ".csv")
    rng = np.random.default_rng([seed, 1])
    folder = os.path.join(out, "equipment")
    os.makedirs(folder, exist_ok=True)
    for class_name, pose in EQUIPMENT.items():
        samples = [sample(rng, pose) for _ in range(int(count * WEIGHT.get(class_name, 1)))]
        write_rows(folder, class_name, samples)
        written.append("equipment/" + class_name + ".csv")
    return written


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(root, "data", "ml_models", "body"))
    parser.add_argument("--seed", type=int, default=20240517)
    parser.add_argument("--count", type=int, default=2000, help="scenes without equipment (eight idle samples each, two steps of each leg, one of every other "
                        "class); samples per class with equipment (three times that for idle)")
    parser.add_argument("--list", action="store_true", help="print the files written, one a line")
    args = parser.parse_args()
    for path in write_tables(args.out, args.seed, args.count):
        if args.list:
            print(path)


if __name__ == "__main__":
    main()
