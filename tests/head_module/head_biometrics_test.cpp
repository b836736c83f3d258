/*
 * Checks the face measures HeadBiometrics derives from a map of 68 numbered points. Each case
 * takes a made-up face, moves the few points a measure reads to round coordinates, then builds a
 * HeadBiometrics and compares its values with results worked out by hand. The map is held by
 * shared pointer and changed in place, so a new HeadBiometrics is built after points move. The
 * last case uses recorded points and checks ranges instead of exact values.
 */
#include "head_module/head_biometrics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/landmarks.hpp"

namespace vexmoro {
namespace {

// A face whose points all sit at (100 + i, 200): every measure is computable and none of the
// points the cases below move coincide by accident.
LandmarkMapPtr flat_face() {
    // Point i goes to (100 + 3i, 200 + i % 5), so point 7 is at (121, 202). Distinct x values keep
    // the untouched denominators away from zero.
    auto map = std::make_shared<LandmarkMap>();
    for (int i = 0; i < 68; ++i) map->set(std::to_string(i), Landmark{100.0 + 3 * i, 200.0 + (i % 5)});
    return map;
}

void put(const LandmarkMapPtr& map, int i, int x, int y) { map->set(std::to_string(i), Landmark{double(x), double(y)}); }

double get(HeadBiometrics& b, const std::string& name) { return b.get_biometrics().at(name).as_float(); }

LandmarkMapPtr recorded_face() {
    auto map = testing::landmark_map_from_json(std::string(VEXMORO_FIXTURES) + "/head/astronaut_landmarks.json");
    map->set("nose_point", Landmark{0.5, 0.5});
    return map;
}

TEST(HeadBiometrics, NoLandmarksGiveAnEmptyMap) {
    HeadBiometrics b(nullptr);
    EXPECT_TRUE(b.get_biometrics().empty());
}

TEST(HeadBiometrics, MeasuresFollowTheirPoints) {
    auto face = flat_face();
    // Jaw and mouth widths use x only.
    put(face, 3, 100, 7);
    // The y values differ widely on purpose: a straight-line distance would not give 260 - 100 =
    // 160, nor 230 - 170 = 60 for the mouth.
    put(face, 15, 260, 300);
    put(face, 49, 170, 1);
    put(face, 55, 230, 99);
    // Eyebrow-to-eye distances 20, 24 (left) and 26, 22 (right).
    put(face, 20, 0, 0);
    put(face, 38, 0, 20);
    put(face, 21, 50, 0);
    put(face, 39, 50, 24);
    put(face, 25, 500, 0);
    put(face, 45, 500, 26);
    put(face, 24, 600, 0);
    put(face, 44, 600, 22);
    // Inner lips; the outer lip points keep their places.
    const int lips[8][2] = {{0, 10}, {3, 8}, {5, 8}, {7, 8}, {10, 10}, {7, 12}, {5, 12}, {3, 12}};
    // Points 60 and 64 are 10 apart and the three upper-lower pairs 4 each, so mar is (4 + 4 + 4)
    // / (2 * 10) = 0.6.
    for (int i = 0; i < 8; ++i) put(face, 60 + i, lips[i][0], lips[i][1]);
    HeadBiometrics b(face);
    EXPECT_EQ(b.get_biometrics().at("jaw_width"), Value(160));
    EXPECT_DOUBLE_EQ(get(b, "mouth_width_ratio"), 0.375);
    EXPECT_DOUBLE_EQ(get(b, "distance_bw_eye_and_eyebrows"), (22.0 / 160 + 24.0 / 160) / 2);
    EXPECT_DOUBLE_EQ(get(b, "mar"), 0.6);
    // Comparing vectors checks the order of the keys as well as their presence.
    const std::vector<std::string> order{"jaw_width", "mouth_width_ratio", "distance_bw_eye_and_eyebrows", "mar",
                                         "ear", "head_turn_ratio", "slope_of_left_eye", "slope_of_right_eye"};
    EXPECT_EQ(b.get_biometrics().keys(), order);
}

TEST(HeadBiometrics, EyesTurnAndSlopes) {
    auto face = flat_face();
    // Corners 40 apart and two lid gaps of 8 give (8 + 8) / (2 * 40) = 0.2; the other eye is the
    // same shape 200 further right.
    const int eye[6][2] = {{120, 124}, {130, 120}, {140, 120}, {160, 124}, {140, 128}, {130, 128}};
    for (int i = 0; i < 6; ++i) {
        put(face, 36 + i, eye[i][0], eye[i][1]);
        put(face, 42 + i, eye[i][0] + 200, eye[i][1]);
    }
    // The nose is 80 from point 3 and 100 from point 13, hence 0.8.
    put(face, 33, 200, 200);
    put(face, 3, 120, 200);
    put(face, 13, 300, 200);
    HeadBiometrics b(face);
    EXPECT_DOUBLE_EQ(get(b, "ear"), 0.2);
    EXPECT_DOUBLE_EQ(get(b, "head_turn_ratio"), 0.8);

    auto level = flat_face();
    put(level, 36, 120, 124);
    put(level, 39, 160, 126);
    put(level, 42, 240, 126);
    // Both inner corners sit 2 lower over a width of 40. The right slope is taken with the
    // opposite sign, so this mirrored pair gives 0.05 twice.
    put(level, 45, 280, 124);
    HeadBiometrics s(level);
    EXPECT_DOUBLE_EQ(get(s, "slope_of_left_eye"), 0.05);
    EXPECT_DOUBLE_EQ(get(s, "slope_of_right_eye"), 0.05);
}

TEST(HeadBiometrics, ZeroDenominatorsGiveInfinityOrNaNAndLeaveSlopesOut) {
    auto face = flat_face();
    put(face, 3, 150, 0);
    put(face, 15, 150, 50);  // jaw width 0
    put(face, 42, 400, 10);
    put(face, 45, 400, 30);  // eye corners share x: no right slope
    HeadBiometrics b(face);
    EXPECT_EQ(b.get_biometrics().at("jaw_width"), Value(0));
    EXPECT_EQ(get(b, "mouth_width_ratio"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(get(b, "distance_bw_eye_and_eyebrows"), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isfinite(get(b, "mar")));
    EXPECT_TRUE(std::isfinite(get(b, "head_turn_ratio")));
    EXPECT_FALSE(b.get_biometrics().contains("slope_of_right_eye"));
    EXPECT_TRUE(b.get_biometrics().contains("slope_of_left_eye"));

    // With the mouth corners sharing x as well, the ratio becomes 0 / 0.
    put(face, 49, 10, 0);
    put(face, 55, 10, 9);
    HeadBiometrics nan(face);
    EXPECT_TRUE(std::isnan(get(nan, "mouth_width_ratio")));

    // An eye whose corners coincide is infinitely open; with its lids on each other, NaN.
    auto eyes = flat_face();
    put(eyes, 36, 50, 50);
    put(eyes, 39, 50, 50);
    HeadBiometrics open(eyes);
    EXPECT_EQ(get(open, "ear"), std::numeric_limits<double>::infinity());
    for (int i : {37, 38, 40, 41}) put(eyes, i, 70, 70);
    HeadBiometrics shut(eyes);
    EXPECT_TRUE(std::isnan(get(shut, "ear")));
}

TEST(HeadBiometrics, RecordedSmilingFaceHasPlausibleMeasures) {
    HeadBiometrics b(recorded_face());
    // A front view, eyes open, mouth smiling with the lips a little apart, head level.
    EXPECT_GT(b.get_biometrics().at("jaw_width").as_int(), 150);
    EXPECT_GT(get(b, "mouth_width_ratio"), 0.25);
    EXPECT_LT(get(b, "mouth_width_ratio"), 0.6);
    EXPECT_GT(get(b, "ear"), 0.2);
    EXPECT_LT(get(b, "ear"), 0.45);
    // A ratio of 1 means equal sides; 0.7 and 1.4 are roughly reciprocal, allowing a similar turn
    // either way.
    EXPECT_GT(get(b, "head_turn_ratio"), 0.7);
    EXPECT_LT(get(b, "head_turn_ratio"), 1.4);
    EXPECT_LT(std::abs(get(b, "slope_of_left_eye")), 0.2);
    EXPECT_LT(std::abs(get(b, "slope_of_right_eye")), 0.2);
}

}  // namespace
}  // namespace vexmoro
