// Gesture trace features and trace matching, as tables.
#include <gtest/gtest.h>

#include <cmath>

#include "common/json.hpp"
#include "gesture_events/gesture_trace.hpp"

using namespace vexmoro;

// The expected lists all follow floor(k * (n - 1) / 15) for k from 0 to 15, so sixteen indexes
// come back whatever n is. For n = 10 the step is 0.6: k = 1 gives 0 and k = 2 gives 1, so short
// recordings repeat frames. The count may be fractional: 119.88 steps by about 7.925 and ends at
// 118.
TEST(GestureTrace, KeyFrameIndexes) {
    const std::vector<std::pair<double, std::vector<int>>> cases = {
        {1, std::vector<int>(16, 0)},
        {10, {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 6, 6, 7, 7, 8, 9}},
        {16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {31, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}},
        {100, {0, 6, 13, 19, 26, 33, 39, 46, 52, 59, 66, 72, 79, 85, 92, 99}},
        {60, {0, 3, 7, 11, 15, 19, 23, 27, 31, 35, 39, 43, 47, 51, 55, 59}},
        {119.88, {0, 7, 15, 23, 31, 39, 47, 55, 63, 71, 79, 87, 95, 103, 110, 118}},
    };
    for (const auto& [n, expected] : cases) EXPECT_EQ(key_frame_indexes(n), expected) << "n = " << n;
    // Zero frames leave no valid index to repeat, so the call has to throw; one frame is the
    // smallest count in the table.
    EXPECT_THROW(key_frame_indexes(0), ValueError);
}

// The expected angles are atan(x * r / y) on the left and atan((1 - x) * r / y) on the right, in
// degrees, with r as width over height. For x = 0.25, y = 0.5, r = 16/9 the left ratio is 0.8889,
// which gives 41.63. An x outside the picture turns the angle negative instead of being clamped.
TEST(GestureTrace, CornerAnglesAndDistanceTerm) {
    struct Case { double x, y, r, left, right; };
    const std::vector<Case> cases = {
        {0.25, 0.5, 1280.0 / 720, 41.6335, 69.4440},
        {0.5, 0.5, 640.0 / 480, 53.1301, 53.1301},
        {0.0, 0.5, 640.0 / 480, 0.0, 69.4440},
        {-0.1, 0.5, 1.0, -11.3099, 65.5560},
        // On the top edge: a point just below it, never a failure.
        {0.5, 0.0, 1.0, 90.0, 90.0},
        {0.0, 0.0, 1.0, 0.0, 90.0},
    };
    for (const auto& c : cases) {
        const auto a = corner_angles(c.x, c.y, c.r);
        // The table is rounded to four decimals, hence a tolerance instead of an exact comparison.
        EXPECT_NEAR(a[0], c.left, 1e-4) << c.x << "," << c.y;
        EXPECT_NEAR(a[1], c.right, 1e-4) << c.x << "," << c.y;
    }
    EXPECT_DOUBLE_EQ(distance_term({0.5, 0.6, 0}, {0.5, 0.4, 0}), 36.0);
    EXPECT_DOUBLE_EQ(distance({0, 0, 0}, {1, 2, 2}), 3.0);
}

TEST(GestureTrace, DifferencesToTheFirstKeyFrame) {
    std::vector<FeatureRecord> frames;
    // Left moves by (1, 2, 0) per frame and Right stands still, so a wrong base frame or mixed-up
    // hands would show in the results.
    for (int k = 0; k < 16; ++k) frames.push_back({{"Left", {double(k), 2.0 * k, 1.0}}, {"Right", {5, 5, 5}}});
    const GestureTrace trace = translate_into_diff(frames);
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].first, "Left");
    EXPECT_EQ(trace[1].first, "Right");
    ASSERT_EQ(trace[0].second.size(), 15u);
    // Sixteen key frames give fifteen differences, so index 14 belongs to frame 15: (15, 30, 1)
    // minus (0, 0, 1) is (15, 30, 0).
    EXPECT_EQ(trace[0].second[14], (Feature{15, 30, 0}));
    for (const Feature& f : trace[1].second) EXPECT_EQ(f, (Feature{0, 0, 0}));
    // A hand the first key frame lacks cannot be differenced.
    frames[3].push_back({"Other", {0, 0, 0}});
    EXPECT_THROW(translate_into_diff(frames), KeyError);
}

TEST(GestureTrace, FileTextIsOneCompactAsciiLineAndReadsBack) {
    const GestureTrace trace = {{"Left", {{0.0, 36.0, 1e-05}}}, {"Right", {{-1.5, 0.0, 0.0}}}};
    const std::string text = compact_json(trace_to_value(trace));
    // Whole numbers keep their ".0" and the small one its exponent, and the hands keep the order
    // of the trace.
    EXPECT_EQ(text, R"({"Left": [[0.0, 36.0, 1e-05]], "Right": [[-1.5, 0.0, 0.0]]})");
    EXPECT_EQ(trace_from_value(Setting(parse_json(text), "swipe.json", "")), trace);
    EXPECT_EQ(compact_json(Value("caf\xc3\xa9 \"q\"")), R"("caf\u00e9 \"q\"")");
}

// The place in each message is a zero-based path of hand, triple and component: Right/0/1 is the
// second number of Right's first triple. A boolean is refused too, not read as 1.
TEST(GestureTrace, AFileOfAnotherShapeIsRefusedWithItsPlace) {
    const std::pair<const char*, std::string> cases[] = {
        {R"([[1, 2, 3]])", "swipe.json must be an object, not a list"},
        {R"({"Left": 5})", "swipe.json: Left must be a list, not 5"},
        {R"({"Left": [[1, 2, 3], [1, 2]]})", "swipe.json: Left/1 must be a list of three numbers, not of 2"},
        {R"({"Left": [[1, 2, 3]], "Right": [[1, "x", 3]]})", "swipe.json: Right/0/1 must be a number, not \"x\""},
        {R"({"Left": [[1, 2, true]]})", "swipe.json: Left/0/2 must be a number, not true"},
    };
    for (const auto& [text, message] : cases) {
        try {
            trace_from_value(Setting(parse_json(text), "swipe.json", ""));
            // Reached only if nothing was thrown; without it an accepted bad file would pass the
            // test unnoticed.
            ADD_FAILURE() << text;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

namespace {
GestureTrace one_hand(std::vector<Feature> triples, const std::string& name = "Left") { return {{name, std::move(triples)}}; }
// Fifteen triples, as many as sixteen key frames yield. Component 0 climbs from step0 to 15 *
// step0 while the other two stay constant, so a test can vary direction and offset separately.
std::vector<Feature> ramp(double step0, double c1 = 0, double c2 = 0) {
    std::vector<Feature> out;
    for (int k = 1; k <= 15; ++k) out.push_back({step0 * k, c1, c2});
    return out;
}
}  // namespace

// Absolute changes are summed per axis and per hand, and a sum up to and including 25 is still.
// +13 and -13 make 26 and count as motion, whereas 20 on each of three axes passes although the
// total is 60. Every hand must be still, which an empty trace satisfies.
TEST(TraceMatching, Stillness) {
    struct Case { const char* what; GestureTrace live; bool still; };
    std::vector<Feature> sum25(15, Feature{0, 0, 0});
    sum25[0] = {25, 1, 1};
    std::vector<Feature> plus_minus13(15, Feature{0, 0, 0});
    plus_minus13[0] = {0, 13, 0};
    plus_minus13[1] = {0, -13, 0};
    std::vector<Feature> twenty_each(15, Feature{0, 0, 0});
    twenty_each[0] = {20, 20, 20};
    const std::vector<Case> cases = {
        {"a sum of exactly 25", one_hand(sum25), true},
        {"+13 and -13 do not cancel", one_hand(plus_minus13), false},
        {"20 on each axis", one_hand(twenty_each), true},
        {"one still hand, one moving", {{"Left", twenty_each}, {"Right", plus_minus13}}, false},
        {"no hands", {}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(check_if_static(c.live), c.still) << c.what;
}

TEST(TraceMatching, Similarities) {
    EXPECT_DOUBLE_EQ(calculate_cosine_similarity({3, 4}, {3, 4}), 1.0);
    EXPECT_DOUBLE_EQ(calculate_cosine_similarity({1, 0}, {-1, 0}), -1.0);
    EXPECT_DOUBLE_EQ(calculate_cosine_similarity({1, 0}, {0, 1}), 0.0);
    // A zero vector has no direction; the answer is 0 and not the NaN that dividing by its length
    // would give.
    EXPECT_DOUBLE_EQ(calculate_cosine_similarity({1, 2}, {0, 0}), 0.0);
    EXPECT_DOUBLE_EQ(calculate_trace_distance({0, 0, 0}, {3, 4, 0}), 5.0);
    // Only component 0 enters the trace similarity: the other components disagree here and the
    // result is still 1. In the next check component 0 is all zeros, which gives 0.
    EXPECT_NEAR(calculate_trace_similarity(ramp(1, 3, 4), ramp(1, -7, 2)), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(calculate_trace_similarity(ramp(0, 3, 4), ramp(1)), 0.0);
}

TEST(TraceMatching, Decision) {
    using A = SimilarityAnswer;
    const GestureTrace recorded = one_hand(ramp(1));
    const std::vector<Feature> ones(15, Feature{1, 0, 0}), minus_ones(15, Feature{-1, 0, 0});
    // Components 0 of (a, b, 0, ...) against (1, 0, 0, ...): a similarity of a / |(a, b)|.
    auto with_similarity = [](double a, double b) {
        // With (3, 4) the cosine is 3 / 5 = 0.6, just enough to pass. The 0.59 rows choose b so
        // that (a, b) has length 1, which makes a itself the similarity.
        std::vector<Feature> rec(15, Feature{0, 0, 0}), live(15, Feature{0, 0, 0});
        rec[0] = {1, 0, 0};
        live[0] = {a, 0, 0};
        live[1] = {b, 0, 0};
        return std::pair{one_hand(live), one_hand(rec)};
    };
    struct Case { const char* what; GestureTrace live, rec; A answer; };
    // The third argument, 5, is a strict distance limit. A reversed component 0 gives {false,
    // true} only while the traces are near each other; the far reversed pair gives {false, false}.
    // Having no recorded hands is a refusal, unlike the empty trace in the stillness test.
    const std::vector<Case> cases = {
        {"equal plus 6 in component 2", one_hand(ramp(1, 0, 6)), recorded, {true, true}},
        {"equal plus 10 in component 2: distance 5 is not below 5", one_hand(ramp(1, 0, 10)), recorded, {false, false}},
        {"component 0 negated", one_hand(minus_ones), one_hand(ones), {false, true}},
        {"similarity 0.6 passes", with_similarity(3, 4).first, with_similarity(3, 4).second, {true, true}},
        {"similarity 0.59 fails", with_similarity(0.59, std::sqrt(1 - 0.59 * 0.59)).first,
         with_similarity(0.59, std::sqrt(1 - 0.59 * 0.59)).second, {false, false}},
        {"negated but far", one_hand(ramp(-3)), one_hand(ramp(3)), {false, false}},
        {"a recorded hand the live trace lacks", one_hand(ramp(1), "Right"), recorded, {false, false}},
        {"a live list longer than the recorded one", one_hand(ramp(1)), one_hand({{1, 0, 0}}), {false, false}},
        {"no recorded hands", one_hand(ramp(1)), {}, {false, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(check_similarity(c.live, c.rec, 5, "wave"), c.answer) << c.what;
    // The order of the recorded hands decides which low similarity is met first.
    std::vector<Feature> weak = ramp(0), neg = ramp(-0.05);
    // Left's cosine against weak_rec is 0.3, low but positive, while Right is an exact reversal at
    // -1. Both stay within the distance limit, so similarity alone decides.
    weak[0] = {0.3, 0, 0};
    weak[1] = {std::sqrt(1 - 0.09), 0, 0};
    std::vector<Feature> weak_rec(15, Feature{0, 0, 0});
    weak_rec[0] = {1, 0, 0};
    const GestureTrace live = {{"Left", weak}, {"Right", neg}};
    // The first recorded hand that falls short settles the answer: Left first gives {false,
    // false}, Right first gives {false, true}. The live order is the same in both calls.
    EXPECT_EQ(check_similarity(live, {{"Left", weak_rec}, {"Right", ramp(0.05)}}, 5, "wave"), (A{false, false}));
    EXPECT_EQ(check_similarity(live, {{"Right", ramp(0.05)}, {"Left", weak_rec}}, 5, "wave"), (A{false, true}));
    // Only the first n recorded triples count against a shorter live list.
    std::vector<Feature> rec15 = ramp(1);
    const std::vector<Feature> ten(rec15.begin(), rec15.begin() + 10);
    // The last five recorded triples are put far away, so the match below would fail if they were
    // compared with anything.
    for (int i = 10; i < 15; ++i) rec15[i] = {1000, 1000, 1000};
    EXPECT_EQ(check_similarity(one_hand(ten), one_hand(rec15), 5, "wave"), (A{true, true}));
    // Identical traces are still refused under the name "no action", so the name matters as well
    // as the shape.
    EXPECT_EQ(check_similarity(one_hand(ramp(1)), recorded, 5, "no action"), (A{false, false}));
}
