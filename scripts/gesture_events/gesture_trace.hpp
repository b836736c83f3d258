#pragma once
// Gesture traces: how a hand movement is reduced to numbers, shared by the recorder (from a video)
// and the customized gesture event (from the live camera). One landmark of each hand, the
// attention point, is followed through 16 key frames; each key frame gives a feature (the angles
// seen from the image's two top corners, and a distance term that falls as the hand comes closer),
// and the trace holds, per hand, the 15 differences of key frames 2..16 to key frame 1.
// Also the matching of a live trace against a recorded one.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "common/value.hpp"
#include "core/landmark.hpp"
#include "tools/setting.hpp"

namespace vexmoro {

using Feature = std::array<double, 3>;  // top-left angle, top-right angle (degrees), distance term
// Body-part name -> feature, in the order the hands were visited ("Left" before "Right").
using FeatureRecord = std::vector<std::pair<std::string, Feature>>;
// Body-part name -> difference triples (key frame k + 2 minus key frame 1), in first-seen order.
using GestureTrace = std::vector<std::pair<std::string, std::vector<Feature>>>;

inline constexpr int KEY_FRAMES_NUMBER = 16;

// The 16 positions floor(k * (n - 1) / 15) of a sequence of n records (n may be fractional: the
// live window). n below 1 has no key frames: ValueError.
std::vector<int> key_frame_indexes(double n, int key_frames = KEY_FRAMES_NUMBER);

// Euclidean distance over x, y and z.
double distance(const Landmark& a, const Landmark& b);
// (1 - distance(wrist, middle_base)) * 45.
double distance_term(const Landmark& wrist, const Landmark& middle_base);
// Top-left and top-right angles of a point (camera fractions) in an image of width/height ratio r.
// On the top edge (y = 0) the angles are those of a point just below it (90 degrees inside the
// image, 0 or -90 outside), so a hand at the edge never fails a frame.
std::array<double, 2> corner_angles(double x, double y, double w_h_ratio);
// The whole feature of one hand: its attention point's angles and the distance term.
Feature attention_feature(const Landmark& point, const Landmark& wrist, const Landmark& middle_base,
                          double w_h_ratio);

// Differences of every later record to the first. A hand that the first record lacks: KeyError.
GestureTrace translate_into_diff(const std::vector<FeatureRecord>& key_frames);

// The trace as the trace file holds it: {"Left": [[d0, d1, d2], ...], ...}.
Value trace_to_value(const GestureTrace& trace);
// A trace file's document back into a trace. A shape that is not a map of lists of number
// triples: TypeError or ValueError naming the file and the place in it.
GestureTrace trace_from_value(const Setting& document);
// One line, ", " and ": " separators, ASCII only, shortest numbers (0.0, 1e-05).
std::string compact_json(const Value& value);

// ---- Matching ----
// Still when every per-axis sum of absolute differences of every hand is at most 25.
bool check_if_static(const GestureTrace& live);
double calculate_cosine_similarity(const std::vector<double>& a, const std::vector<double>& b);
// Norm of the element-wise difference of two triples.
double calculate_trace_distance(const Feature& a, const Feature& b);
// Cosine similarity of the top-left angle changes of two lists of triples.
double calculate_trace_similarity(const std::vector<Feature>& a, const std::vector<Feature>& b);

struct SimilarityAnswer {
    bool recognized = false;
    bool action = false;
    bool operator==(const SimilarityAnswer&) const = default;
};
// Compares the live trace with the recorded one, hand by hand in the recorded order: a match
// needs half the mean triple distance below `threshold` and no hand's similarity below 0.6.
// A recorded hand the live trace lacks, a live list that is empty or longer than the recorded
// one, or a recorded trace without hands never matches.
SimilarityAnswer check_similarity(const GestureTrace& live, const GestureTrace& recorded, double threshold,
                                  const std::string& gesture_name);

}  // namespace vexmoro
