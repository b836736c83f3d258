#!/usr/bin/python3
"""Makes the pose sample tables of the body module from a posed 3-D skeleton.

No recorded exercise footage exists for the shipped modes, so the samples are generated: a skeleton
with human proportions is posed through each state of each exercise (joint angles per state, with
random variation), given a random build, camera distance and viewing angle, projected with a
pinhole camera of a 640x480 webcam, and written in the pose tracker's landmark order:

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

# Body coordinates in metres: origin between the hips, x towards the person's left (the image's
# right when the person faces the camera), y down, z away from the camera (the person faces -z).
DOWN = np.array([0.0, 1.0, 0.0])
FORWARD = np.array([0.0, 0.0, -1.0])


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


def build(rng):
    """Segment lengths of one person (metres)."""
    height = rng.uniform(1.55, 1.95)
    j = lambda: rng.uniform(0.94, 1.06)  # noqa: E731
    return {
        "hip": 0.055 * height * j(),
        "shoulder": 0.105 * height * j(),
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
    lean = rot_x(math.radians(p["lean"]))  # trunk bends forward about the hips
    shoulder_centre = lean @ np.array([0.0, -b["torso"], 0.0])
    side_axis = lean @ np.array([1.0, 0.0, 0.0])
    for side, name in ((1, "left"), (-1, "right")):
        hip = np.array([side * b["hip"], 0.0, 0.0])
        thigh = limb_direction(side, p[name + "_hip_abd"], p[name + "_hip_flex"])
        knee = hip + b["thigh"] * thigh
        shin = rot_x(math.radians(p[name + "_knee"])) @ thigh  # a hinge: the shin folds backwards
        ankle = knee + b["shin"] * shin
        heel = ankle + np.array([0.0, 0.04, 0.05]) * b["foot"] / 0.09
        toe = ankle + np.array([side * 0.02, 0.05, -b["foot"] * 1.5])
        shoulder = shoulder_centre + side * b["shoulder"] * side_axis
        upper = limb_direction(side, p[name + "_sh_abd"], p[name + "_sh_flex"])
        fore = lean @ rot_x(-math.radians(p[name + "_elbow"])) @ upper  # the forearm folds forwards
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


def standing(rng):
    """Standing upright, arms hanging or loosely bent."""
    u = rng.uniform
    p = {"lean": u(-3, 5), "head_tilt": u(-8, 8)}
    for s in ("left", "right"):
        p[s + "_hip_abd"], p[s + "_hip_flex"], p[s + "_knee"] = u(-2, 7), u(-5, 8), u(0, 10)
        p[s + "_sh_abd"], p[s + "_sh_flex"], p[s + "_elbow"] = u(3, 30), u(-10, 35), u(0, 95)
    return p


def mirror_sides(p):
    q = dict(p)
    for key, value in p.items():
        if key.startswith("left_"):
            q["right_" + key[5:]], q[key] = value, p["right_" + key[5:]]
    return q


def squat_down(rng):
    u = rng.uniform
    p = standing(rng)
    p["lean"] = u(25, 50)
    for s in ("left", "right"):
        p[s + "_hip_abd"], p[s + "_hip_flex"], p[s + "_knee"] = u(10, 25), u(80, 115), u(95, 130)
        p[s + "_sh_abd"], p[s + "_sh_flex"], p[s + "_elbow"] = u(0, 20), u(60, 100), u(0, 40)
    return p


def jumping_jack_open(rng):
    u = rng.uniform
    p = standing(rng)
    for s in ("left", "right"):
        p[s + "_hip_abd"], p[s + "_hip_flex"], p[s + "_knee"] = u(15, 28), u(-5, 8), u(0, 20)
        p[s + "_sh_abd"], p[s + "_sh_flex"], p[s + "_elbow"] = u(135, 175), u(-10, 15), u(0, 30)
    return p


def arms_up(rng):
    u = rng.uniform
    p = standing(rng)
    for s in ("left", "right"):
        p[s + "_hip_abd"], p[s + "_hip_flex"], p[s + "_knee"] = u(-2, 6), u(-5, 8), u(0, 10)
        p[s + "_sh_abd"], p[s + "_sh_flex"], p[s + "_elbow"] = u(150, 178), u(0, 25), u(0, 25)
    return p


def walking_left(rng):
    """Walking on the spot: the left knee lifted, the right leg straight, arms swinging."""
    u = rng.uniform
    p = standing(rng)
    p["left_hip_abd"], p["left_hip_flex"], p["left_knee"] = u(0, 10), u(45, 85), u(55, 100)
    p["right_hip_abd"], p["right_hip_flex"], p["right_knee"] = u(0, 6), u(-8, 5), u(0, 10)
    p["left_sh_abd"], p["left_sh_flex"], p["left_elbow"] = u(5, 20), u(-30, 5), u(20, 90)
    p["right_sh_abd"], p["right_sh_flex"], p["right_elbow"] = u(5, 20), u(10, 45), u(20, 90)
    return p


def walking_right(rng):
    return mirror_sides(walking_left(rng))


def standing_arms_down(rng):
    """Standing with straight arms: the resting pose between weight-lifting repetitions."""
    p = standing(rng)
    for s in ("left", "right"):
        p[s + "_elbow"] = rng.uniform(0, 35)
        p[s + "_sh_flex"] = rng.uniform(-10, 15)
    return p


def arms_out(rng):
    """A lateral raise at its top: both arms held out sideways at about shoulder height."""
    u = rng.uniform
    p = standing_arms_down(rng)
    for s in ("left", "right"):
        p[s + "_sh_abd"], p[s + "_sh_flex"], p[s + "_elbow"] = u(70, 105), u(-5, 20), u(0, 30)
    return p


MODES = {
    "no_equipment": {
        "idle": standing,
        "squat_down": squat_down,
        "jumping_jack_open": jumping_jack_open,
        "arms_up": arms_up,
        "walking_left": walking_left,
        "walking_right": walking_right,
    },
    "equipment": {
        "idle": standing_arms_down,
        "arms_out": arms_out,
    },
}


def project(points, rng):
    """Places the body before a 640x480 pinhole camera and projects it: pixels and tracker z."""
    focal = rng.uniform(500, 620)
    distance = rng.uniform(2.6, 4.0)
    view = rot_x(math.radians(rng.uniform(-8, 8))) @ rot_y(math.radians(rng.uniform(-22, 22))) @ rot_z(
        math.radians(rng.uniform(-4, 4)))
    placed = points @ view.T + np.array([rng.uniform(-0.35, 0.35), rng.uniform(-0.15, 0.2), distance])
    hips = (placed[23] + placed[24]) / 2
    x = WIDTH / 2 + focal * placed[:, 0] / placed[:, 2]
    y = HEIGHT / 2 + focal * placed[:, 1] / placed[:, 2]
    z = (placed[:, 2] - hips[2]) * focal / hips[2] / WIDTH
    noise = rng.normal(0, 1.5, size=(len(points), 2))
    return np.column_stack([x + noise[:, 0], y + noise[:, 1], z])


def write_tables(out, seed, count):
    """Writes every table; returns their paths relative to `out`."""
    written = []
    rng = np.random.default_rng(seed)
    for mode, classes in MODES.items():
        folder = os.path.join(out, mode)
        os.makedirs(folder, exist_ok=True)
        for class_name, pose in classes.items():
            rows = []
            for i in range(count):
                landmarks = project(skeleton(build(rng), pose(rng)), rng)
                values = ",".join("%.4f" % v for v in landmarks.reshape(-1))
                rows.append("%s_%04d,%s\n" % (class_name, i, values))
            with open(os.path.join(folder, class_name + ".csv"), "w", newline="") as f:
                f.writelines(rows)
            written.append(mode + "/" + class_name + ".csv")
    return written


def write_sequence(path, seed, state, repetitions, frames_per_repetition):
    """One person repeating `state` from a standing start: each repetition goes down to the state
    and back up, joint angles moving smoothly; one row per frame, in the tables' format."""
    rng = np.random.default_rng(seed)
    body = build(rng)
    rest = standing_arms_down(rng)
    target = MODES["no_equipment"][state](rng)
    rows = []
    for rep in range(repetitions):
        for f in range(frames_per_repetition):
            w = 0.5 - 0.5 * math.cos(2 * math.pi * f / frames_per_repetition)  # 0 -> 1 -> 0
            pose = {k: (1 - w) * rest[k] + w * target[k] for k in rest}
            landmarks = project(skeleton(body, pose), np.random.default_rng(seed + 1))
            values = ",".join("%.4f" % v for v in landmarks.reshape(-1))
            rows.append("frame_%04d,%s\n" % (rep * frames_per_repetition + f, values))
    with open(path, "w", newline="") as f:
        f.writelines(rows)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(root, "data", "ml_models", "body"))
    parser.add_argument("--seed", type=int, default=20240517)
    parser.add_argument("--count", type=int, default=150, help="samples per pose class")
    parser.add_argument("--list", action="store_true", help="print the files written, one a line")
    parser.add_argument("--sequence", metavar="STATE", help="write one person repeating STATE to --out (a file)")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--frames", type=int, default=24, help="frames per repetition")
    args = parser.parse_args()
    if args.sequence:
        write_sequence(args.out, args.seed, args.sequence, args.repetitions, args.frames)
        return
    for path in write_tables(args.out, args.seed, args.count):
        if args.list:
            print(path)


if __name__ == "__main__":
    main()
