#!/usr/bin/python3
"""Makes the pose sample tables with equipment from a posed 3-D skeleton seen by a webcam.

No recorded exercise footage exists for the shipped modes, so the samples are generated. A skeleton
with human proportions is posed (joint angles, random build and arm positions) and stood with its
feet on the floor, and seen by a 640x480 pinhole camera that stays where a webcam stands: on a
desk, a monitor, a shelf or a TV, 0.45 to 1.7 m above the floor, 1.5 to 4 m away, pointed at about
the middle of the person, who is turned up to 30 degrees from it. A placement that does not show
the body from head to ankles is drawn again. The tables without equipment come from moving people
(tools/pose_tables.cpp).

Rows are written in the pose tracker's landmark order:

    name,x0,y0,z0,...,x32,y32,z32      (x, y in pixels; z relative to the hips, in frame widths)

one CSV file per pose class, in the folder "equipment". The same seed gives the same files.

    /usr/bin/python3 tools/pose_samples.py                     # writes data/ml_models/body/equipment/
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



def write_rows(folder, class_name, samples):
    rows = []
    for i, (landmarks, kind) in enumerate(samples):
        values = ",".join("%.4f" % v for v in landmarks.reshape(-1))
        name = class_name + ("_" + kind if kind else "")
        rows.append("%s_%04d,%s\n" % (name, i, values))
    with open(os.path.join(folder, class_name + ".csv"), "w", newline="") as f:
        f.writelines(rows)


def write_tables(out, seed, count):
    """Writes the tables of the exercises with equipment; returns their paths relative to `out`."""
    written = []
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
    parser.add_argument("--count", type=int, default=2000, help="samples per class (three times that for idle)")
    parser.add_argument("--list", action="store_true", help="print the files written, one a line")
    args = parser.parse_args()
    for path in write_tables(args.out, args.seed, args.count):
        if args.list:
            print(path)


if __name__ == "__main__":
    main()
