// Hand primitives and geometric queries on landmarks recorded from a real hand photograph, and on
// shapes made from them by moving joints.
#include "hand_module/hand_position.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "common/errors.hpp"
#include "support/data_root.hpp"
#include "support/hand_shapes.hpp"
#include "tools/config.hpp"

namespace vexmoro {
namespace {

using testing::HandShape;

class HandPositionTest : public ::testing::Test {
protected:
    // Pins the sensitivities that the distances below are chosen against: an offset of 0.01 is
    // well inside 0.1, one of 0.15 is outside it.
    void SetUp() override {
        root.set_config("modules/hand/position_pinch_sensitivity", 0.1);
        root.set_config("modules/hand/position_scissor_sensitivity", 0.1);
        root.set_config("modules/hand/position_threshold_distance", 0.05);
    }
    testing::ScopedDataRoot root;
};

// The primitives that hold for a shape; every other one of the 22 is false.
struct ShapeCase {
    const char* name;
    HandShape shape;
    std::set<std::string> holding;
};

TEST_F(HandPositionTest, HandShapesGiveTheirPrimitives) {
    const HandShape open = HandShape::open_left();
    const std::set<std::string> stretched = {"thumb_stretched", "index_stretched", "middle_stretched", "ring_stretched",
                                             "pinky_stretched"};
    // Both helpers take the set by value, so the shared set of stretched fingers stays unchanged
    // from case to case.
    auto with = [](std::set<std::string> a, std::initializer_list<const char*> more) {
        for (const char* m : more) a.insert(m);
        return a;
    };
    auto without = [](std::set<std::string> a, std::initializer_list<const char*> less) {
        for (const char* m : less) a.erase(m);
        return a;
    };
    // Moving one tip changes several primitives at once. The index tip on the thumb sets both
    // index_pinched and thumb_pinched and ends index_stretched, while the middle tip on the thumb
    // leaves thumb_pinched false.
    const ShapeCase cases[] = {
        {"open left hand", open, with(stretched, {"palm_facing_camera"})},
        {"open right hand (mirrored)", open.mirrored(), with(stretched, {"palm_facing_camera"})},
        {"back of the hand", HandShape(open).turned_away(), stretched},
        {"index pinch", HandShape(open).move_onto("index_tip", "thumb_tip", 0.01),
         with(without(stretched, {"index_stretched"}), {"palm_facing_camera", "index_pinched", "thumb_pinched", "index_pulldown"})},
        {"middle pinch", HandShape(open).move_onto("middle_tip", "thumb_tip", -0.01),
         with(without(stretched, {"middle_stretched"}), {"palm_facing_camera", "middle_pinched", "middle_pulldown"})},
        {"index and middle together", HandShape(open).move_onto("index_tip", "middle_tip", 0.02),
         with(stretched, {"palm_facing_camera", "index_scissor"})},
        {"thumb against the index knuckle", HandShape(open).move_onto("thumb_tip", "index_base", 0.01),
         with(without(stretched, {"thumb_stretched"}), {"palm_facing_camera", "thumb_scissor", "thumb_folded"})},
        {"fist", HandShape(open).fist(),
         {"palm_facing_camera", "hand_closed", "index_pulldown", "middle_pulldown", "ring_pulldown", "index_scissor",
          "index_folded", "middle_folded", "ring_folded", "pinky_folded", "thumb_stretched"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandPosition position(c.shape.map());
        EXPECT_EQ(position.get_primitives_names().size(), 22u);
        // Goes through the full list of names rather than the expected ones, so a primitive that
        // is wrongly true fails too. The value is asserted to exist first, since reading an empty
        // optional is undefined.
        for (const auto& name : HandPosition::primitive_names()) {
            ASSERT_TRUE(position.get_primitive(name).has_value()) << name;
            EXPECT_EQ(*position.get_primitive(name), c.holding.count(name) > 0) << name;
        }
    }
}

TEST_F(HandPositionTest, WithoutLandmarksNothingIsComputedAndEveryAnswerIsNone) {
    // With no landmarks the requested names are kept as given and not checked, so even an unknown
    // name raises no error here. With landmarks the same kind of name makes the constructor throw.
    HandPosition absent(nullptr, NameSet{"index_pinched", "no_such_primitive"});
    EXPECT_EQ(absent.get_primitives_names(), (NameSet{"index_pinched", "no_such_primitive"}));
    for (const char* name : {"index_pinched", "no_such_primitive", "thumb_pulldown"})
        EXPECT_FALSE(absent.get_primitive(name).has_value()) << name;
    EXPECT_FALSE(absent.get_landmark("wrist"));
    EXPECT_FALSE(absent.get_palm_height());
    EXPECT_FALSE(absent.get_finger_tilted_left("index"));
    EXPECT_FALSE(absent.get_finger_tilted_right("index"));
    EXPECT_FALSE(absent.get_palm_front_back_tilt());
    EXPECT_FALSE(absent.get_palm_left_right_tilt());
}

TEST_F(HandPositionTest, UsedSetLimitsTheWorkAndUnknownNamesFail) {
    const auto map = HandShape::open_left().map();
    HandPosition none_used(map, NameSet{});
    EXPECT_TRUE(none_used.get_primitives_names().empty());
    // The threshold is updated even when nothing is computed.
    const HandShape open = HandShape::open_left();
    // The threshold is 1.1 times the distance between the index and pinky knuckles, so it scales
    // with the hand as seen in the frame.
    EXPECT_DOUBLE_EQ(none_used.threshold_distance(), 1.1 * dist(open.at("index_base"), open.at("pinky_base")));
    // A known primitive left out of the used set reads as false, not as none. An unknown name
    // throws instead, as the last line of this test shows.
    EXPECT_EQ(none_used.get_primitive("index_folded"), false);

    // The message is compared in full, so any change to its wording in the constructor has to be
    // made here as well.
    const std::string message = "Attempth to calculate an invalid primitive for the Hand mosule: thumb_pulldown";
    try {
        HandPosition bad(map, NameSet{"index_pinched", "thumb_pulldown"});
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
    EXPECT_THROW(none_used.get_primitive("thumb_pulldown"), RuntimeError);
}

TEST_F(HandPositionTest, SettingsAreReadAtEveryConstruction) {
    // The offset of 0.15 lies between the two sensitivities tried: it is no pinch at 0.1 and a
    // pinch at 0.2. At 0 no distance can be small enough.
    HandShape shape = HandShape::open_left().move_onto("index_tip", "thumb_tip", 0.15);
    EXPECT_EQ(HandPosition(shape.map()).get_primitive("index_pinched"), false);  // 0.15 of a palm scalar near 1
    root.set_config("modules/hand/position_pinch_sensitivity", 0.2);
    EXPECT_EQ(HandPosition(shape.map()).get_primitive("index_pinched"), true);
    root.set_config("modules/hand/position_pinch_sensitivity", 0);
    EXPECT_EQ(HandPosition(shape.map()).get_primitive("thumb_pinched"), false);
    // The configured threshold distance is replaced by the hand's own size before any test.
    root.set_config("modules/hand/position_threshold_distance", 100.0);
    // A reach of 100 would cover the whole frame and make every finger count as folded, so false
    // shows that the configured value was not used.
    EXPECT_EQ(HandPosition(HandShape::open_left().map()).get_primitive("index_folded"), false);
    root.erase("config.json", "modules/hand/position_scissor_sensitivity");
    // The settings are read even when there are no landmarks, and a missing one has no default.
    EXPECT_THROW(HandPosition(nullptr), KeyError);
}

// Exact ties: only the pulldown test counts equality as true.
TEST_F(HandPositionTest, EqualDistancesAndTheFoldedReach) {
    HandShape shape = HandShape::open_left();
    const Landmark w = shape.at("wrist"), j = shape.at("index_upperj");
    // The tip mirrored about the wrist's vertical: as far from the wrist as its upper joint.
    shape.set("index_tip", 2 * w.x - j.x, j.y, 2 * w.z - j.z);
    // Only the signs of the x and z offsets from the wrist differ between tip and joint, and
    // squaring removes them, so both distances are equal. With the wrist at x 0.5 and the joint at
    // 0.4, the tip would be at 0.6.
    HandPosition tie(shape.map());
    EXPECT_EQ(tie.get_primitive("index_pulldown"), true);

    HandShape level = HandShape::open_left();
    // Puts the index tip at exactly the height of the thumb tip, a tie that must not count as a
    // closed hand.
    level.set("index_tip", 0.5, level.at("thumb_tip").y, 0);
    EXPECT_EQ(HandPosition(level.map()).get_primitive("hand_closed"), false);

    // A tip beyond its knuckle but within 1.1 knuckle widths of the palm centre is folded.
    HandShape reach = HandShape::open_left();
    const Landmark c = reach.at("palm_center");
    const double knuckles = dist(reach.at("index_base"), reach.at("pinky_base"));
    // The tip sits 1.05 knuckle widths from the palm centre, just inside the limit of 1.1.
    reach.set("ring_tip", c.x, c.y - 1.05 * knuckles, c.z);
    HandPosition folded(reach.map());
    // Guards the setup: were the tip nearer the centre than its knuckle, the finger could be
    // folded for that reason and the reach would go untested.
    EXPECT_GT(dist(reach.at("ring_tip"), c), dist(reach.at("ring_base"), c));
    EXPECT_EQ(folded.get_primitive("ring_folded"), true);
}

TEST_F(HandPositionTest, ADegeneratePalmMakesEveryRatioTestFalse) {
    HandShape flat = HandShape::open_left();
    const Landmark w = flat.at("wrist");
    // With both knuckles on the wrist, the palm scalar, a sum of the distances between these three
    // points, is zero. Ratios over it are infinite or not-a-number, and neither compares as less
    // than a sensitivity.
    flat.set("index_base", w.x, w.y, w.z).set("pinky_base", w.x, w.y, w.z);
    flat.move_onto("index_tip", "thumb_tip");
    HandPosition position(flat.map());
    for (const char* name : {"index_pinched", "thumb_pinched", "index_scissor", "thumb_scissor"})
        EXPECT_EQ(position.get_primitive(name), false) << name;
}

TEST_F(HandPositionTest, GeometricQueries) {
    HandShape shape = HandShape::open_left();
    // From wrist to middle knuckle the steps are 0.1 in x, -0.2 in y and -0.1 in z. The height is
    // the root of 0.01 + 0.04 + 0.01, the left-right tilt is 0.1 / -0.2 = -0.5, and the front-back
    // tilt is -0.1 / -0.2 = 0.5.
    shape.set("wrist", 0.5, 0.8, 0.0).set("middle_base", 0.6, 0.6, -0.1);
    HandPosition p(shape.map());
    EXPECT_NEAR(*p.get_palm_height(), std::sqrt(0.06), 1e-12);
    EXPECT_NEAR(*p.get_palm_left_right_tilt(), -0.5, 1e-12);
    EXPECT_NEAR(*p.get_palm_front_back_tilt(), 0.5, 1e-12);
    EXPECT_EQ(p.get_landmarks_distance("index_tip", "index_tip"), 0.0);
    EXPECT_EQ(p.get_landmark("wrist"), (Landmark{0.5, 0.8, 0.0}));
    // The palm scalar is the perimeter of the triangle between the wrist and the index and pinky
    // knuckles.
    EXPECT_NEAR(p.get_palm_scalar(), dist(shape.at("wrist"), shape.at("index_base")) +
                                         dist(shape.at("wrist"), shape.at("pinky_base")) +
                                         dist(shape.at("pinky_base"), shape.at("index_base")),
                1e-12);
    // Tilts of fingers: strictly left; equal x counts as right; an unknown finger gives none.
    shape.set("index_tip", 0.5, 0.2, 0).set("pinky_tip", 0.4, 0.3, 0);
    // The index tip now shares the wrist's x of 0.5, and the pinky tip at 0.4 lies to its left.
    HandPosition t(shape.map());
    EXPECT_EQ(t.get_finger_tilted_left("index"), false);
    EXPECT_EQ(t.get_finger_tilted_right("index"), true);
    EXPECT_EQ(t.get_finger_tilted_left("pinky"), true);
    EXPECT_FALSE(t.get_finger_tilted_left("palm"));
    EXPECT_FALSE(t.get_finger_tilted_right("palm"));
    // Unlike the tilt queries, a distance to an unknown landmark throws rather than giving none.
    EXPECT_THROW(t.get_landmarks_distance("wrist", "palm"), RuntimeError);
    // Middle knuckle level with the wrist: infinite or not-a-number, never an error.
    shape.set("middle_base", 0.6, 0.8, -0.1);
    // The y step is zero while the x step is 0.1, so the division gives infinity.
    EXPECT_TRUE(std::isinf(*HandPosition(shape.map()).get_palm_left_right_tilt()));
    shape.set("middle_base", 0.5, 0.8, 0.0);
    // Here the knuckle coincides with the wrist, and zero over zero is not-a-number. Callers
    // therefore get a value that is present but not finite.
    EXPECT_TRUE(std::isnan(*HandPosition(shape.map()).get_palm_front_back_tilt()));
}

TEST_F(HandPositionTest, AMapWithoutAJointLeavesItsPrimitivesUnknownAndItsQueriesNone) {
    // One missing joint affects only what depends on it: middle_folded has no value, which differs
    // from false, while index_stretched is still worked out.
    HandPosition p(HandShape::open_left().without("middle_base").map());
    EXPECT_FALSE(p.get_palm_height());
    EXPECT_FALSE(p.get_palm_front_back_tilt());
    EXPECT_FALSE(p.get_primitive("middle_folded").has_value());
    EXPECT_EQ(p.get_primitive("index_stretched"), true);
}

}  // namespace
}  // namespace vexmoro
