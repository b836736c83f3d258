/*
 * Checks how a head position turns face landmarks into primitives such as smiling or nose_left.
 * Most tests measure the recorded face, place a threshold on or just beside that measure, and
 * build another position to see the answer change. Primitives are computed while a position is
 * constructed, so a configuration change has to come before the construction it is meant to
 * affect. A primitive has three outcomes: true, false, or no value when it could not be computed.
 */
#include "head_module/head_position.hpp"

#include <gtest/gtest.h>

#include "support/data_root.hpp"
#include "support/landmarks.hpp"
#include "tools/config.hpp"

namespace vexmoro {
namespace {

// The recorded face (a smile, lips a little apart) with a nose point of our choosing.
LandmarkMapPtr recorded_face(double nose_x = 0.5, double nose_y = 0.5) {
    auto map = testing::landmark_map_from_json(std::string(VEXMORO_FIXTURES) + "/head/astronaut_landmarks.json");
    map->set("nose_point", Landmark{nose_x, nose_y});
    return map;
}

class HeadPositionTest : public ::testing::Test {
protected:
    // Fixes the nose box so the cases below can use plain numbers: centre 0.5 and size 0.04 put
    // the edges at 0.46 and 0.54 on both axes.
    void SetUp() override {
        root.set_config("events/nose_tracking/nose_box_centre_X", 0.5);
        root.set_config("events/nose_tracking/nose_box_centre_Y", 0.5);
        root.set_config("events/nose_tracking/nose_box_percentage_size", 0.04);
    }
    // Sets a threshold in memory, as a calibration would.
    void threshold(const std::string& key, double value) {
        // The key is relative to modules/head, and the value goes straight into the loaded map, so
        // the next position built sees it.
        Config::getinstance().get_data("modules/head").as_map().set(key, Value(value));
    }
    testing::ScopedDataRoot root;
};

TEST_F(HeadPositionTest, ShippedThresholdsReadTheRecordedSmile) {
    HeadPosition p(recorded_face());
    EXPECT_EQ(p.get_primitive("smiling"), true);
    for (const char* name : {"open_mouth", "fish_face", "raise_eye_brow", "eyes_close", "turn_left", "turn_right",
                             "rotate_right", "rotate_left", "nose_right", "nose_left", "nose_up", "nose_down"})
        EXPECT_EQ(p.get_primitive(name), false) << name;
    EXPECT_EQ(p.get_primitive("nose_point"), true);
}

TEST_F(HeadPositionTest, EveryThresholdRuleIncludesItsEdge) {
    // Each rule's threshold set to the face's own measure, then nudged past it.
    struct Rule {
        // The primitive and its configuration key are listed apart because they can differ, as in
        // raise_eye_brow and raise_eyebrow.
        const char* primitive;
        const char* key;
        const char* biometric;
        bool at_least;  // true: measure >= threshold
    };
    // Both turns judge the same head_turn_ratio from opposite ends: left at or below its
    // threshold, right at or above its own.
    const Rule rules[] = {{"open_mouth", "open_mouth", "mar", true},
                          {"fish_face", "fish_face", "mouth_width_ratio", false},
                          {"raise_eye_brow", "raise_eyebrow", "distance_bw_eye_and_eyebrows", true},
                          {"eyes_close", "eyes_close", "ear", false},
                          {"turn_left", "turn_left", "head_turn_ratio", false},
                          {"turn_right", "turn_right", "head_turn_ratio", true},
                          {"rotate_right", "rotate_right", "slope_of_right_eye", false},
                          {"rotate_left", "rotate_left", "slope_of_left_eye", false}};
    // Measured once up front; the loop changes only thresholds, and the measures come from the
    // landmarks.
    const ValueMap measures = HeadPosition(recorded_face()).get_biometrics();
    for (const Rule& r : rules) {
        SCOPED_TRACE(r.primitive);
        const double m = measures.at(r.biometric).as_float();
        threshold(r.key, m);
        // Exact equality can be relied on here because the same landmarks go through the same
        // arithmetic and give the same double.
        EXPECT_EQ(HeadPosition(recorded_face()).get_primitive(r.primitive), true);
        // The step goes to the side that breaks the rule: up for a lower limit, so the measure
        // falls short, and down for an upper limit, so the measure exceeds it.
        threshold(r.key, r.at_least ? m + 1e-9 : m - 1e-9);
        EXPECT_EQ(HeadPosition(recorded_face()).get_primitive(r.primitive), false);
    }
}

TEST_F(HeadPositionTest, SmilingNeedsAWideMouthThatIsNotOpen) {
    const ValueMap measures = HeadPosition(recorded_face()).get_biometrics();
    const double width = measures.at("mouth_width_ratio").as_float();
    const double mar = measures.at("mar").as_float();
    threshold("smiling", width);
    // The open mouth rule includes its bound while the smile rule rejects only a mouth above it,
    // so at exactly this value both hold.
    threshold("open_mouth", mar);  // exactly at the bound: smiling and open mouth together
    HeadPosition both(recorded_face());
    EXPECT_EQ(both.get_primitive("smiling"), true);
    EXPECT_EQ(both.get_primitive("open_mouth"), true);
    threshold("open_mouth", mar - 1e-9);  // mouth counts as open: no smile, however wide
    // A width threshold of 0 is met by the recorded mouth, which leaves the open mouth as the only
    // reason for no smile.
    threshold("smiling", 0.0);
    EXPECT_EQ(HeadPosition(recorded_face()).get_primitive("smiling"), false);
    // Lifts the open mouth bound far above the measure, so that now only the width can prevent the
    // smile.
    threshold("open_mouth", 10.0);
    threshold("smiling", width + 1e-9);  // not wide enough
    EXPECT_EQ(HeadPosition(recorded_face()).get_primitive("smiling"), false);
}

TEST_F(HeadPositionTest, NoseDirectionsAgainstTheBoxEdges) {
    struct Case {
        double x, y;
        bool right, left, up, down;
    };
    // Smaller x means right and smaller y means up. The axes are judged apart, so 0.3, 0.7 is both
    // right (below 0.46) and down (above 0.54).
    const Case cases[] = {
        {0.5, 0.5, false, false, false, false},    {0.46, 0.54, false, false, false, false},  // on the edges
        {0.4599, 0.5, true, false, false, false},  {0.5401, 0.5, false, true, false, false},
        {0.5, 0.4599, false, false, true, false},  {0.5, 0.5401, false, false, false, true},
        {0.3, 0.7, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        HeadPosition p(recorded_face(c.x, c.y));
        EXPECT_EQ(p.get_primitive("nose_right"), c.right);
        EXPECT_EQ(p.get_primitive("nose_left"), c.left);
        EXPECT_EQ(p.get_primitive("nose_up"), c.up);
        EXPECT_EQ(p.get_primitive("nose_down"), c.down);
    }
    // A centre moved in memory acts on the next position, with nothing else done.
    Config::getinstance().get_editor().update("events/nose_tracking/nose_box_centre_X", Value(0.7));
    // The box now spans 0.66 to 0.74 in x, so a nose at 0.5, central before, lies on its right
    // side.
    EXPECT_EQ(HeadPosition(recorded_face(0.5, 0.5)).get_primitive("nose_right"), true);
}

TEST_F(HeadPositionTest, NoFaceComputesNothing) {
    HeadPosition p(nullptr, NameSet{"nose_point"});
    // Without landmarks a primitive has no value, which callers must tell apart from false.
    for (const auto& name : HeadPosition::primitive_names()) EXPECT_EQ(p.get_primitive(name), std::nullopt) << name;
    EXPECT_FALSE(p.get_landmark("nose_point"));
    // The reported names come from the set passed in, even though none of them was computed.
    EXPECT_EQ(p.get_primitives_names(), NameSet{"nose_point"});
}

TEST_F(HeadPositionTest, UsedSetLimitsOnlyTheReportedNames) {
    HeadPosition p(recorded_face(), NameSet{"smiling"});
    EXPECT_EQ(p.get_primitives_names(), NameSet{"smiling"});
    EXPECT_EQ(p.get_primitive("eyes_close"), false);  // computed all the same
    // An unknown name gives no value instead of an error, just like a primitive that could not be
    // computed.
    EXPECT_EQ(p.get_primitive("no_such_primitive"), std::nullopt);
    // An empty set means that no names are reported; it does not stand for all of them.
    EXPECT_TRUE(HeadPosition(recorded_face(), NameSet{}).get_primitives_names().empty());
    EXPECT_EQ(p.get_landmark("nose_point"), (Landmark{0.5, 0.5}));
    EXPECT_FALSE(p.get_landmark("68"));
}

TEST_F(HeadPositionTest, MissingSlopeOrThresholdHandling) {
    auto face = recorded_face();
    // Points 42 and 45 get the same x, so the line between them rises 30 over a run of 0 and has
    // no slope. Only the primitive that needs this slope loses its value; smiling is still
    // computed.
    face->set("42", Landmark{300, 10});
    face->set("45", Landmark{300, 40});
    HeadPosition p(face);
    EXPECT_EQ(p.get_primitive("rotate_right"), std::nullopt);
    EXPECT_EQ(p.get_primitive("smiling"), true);

    // A missing threshold is an error, unlike a missing slope. It surfaces only with a face, since
    // without landmarks no threshold is looked up.
    Config::getinstance().get_data("modules/head").as_map().erase("fish_face");
    EXPECT_THROW(HeadPosition{recorded_face()}, KeyError);
    EXPECT_NO_THROW(HeadPosition{nullptr});
}

}  // namespace
}  // namespace vexmoro
