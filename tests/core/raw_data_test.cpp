/*
 * Checks how a RawData record keeps landmarks per body part and how combine brings two records
 * together. Records are filled through add_landmark and read back through get_bodyparts, get_data
 * and get_landmark. Names are compared as ordered vectors, so insertion order is part of what the
 * tests pin down. The combine tests also look at map identity and at the state of the target after
 * a refused merge.
 */
#include "core/raw_data.hpp"

#include <gtest/gtest.h>

#include "common/errors.hpp"

namespace vexmoro {
namespace {

using Names = std::vector<std::string>;

// A null map gives an empty list, so an absent body part and an empty map look alike here; a test
// that must tell them apart checks the pointer first.
Names landmark_names(const LandmarkMapPtr& map) { return map ? map->keys() : Names{}; }

TEST(RawData, EmptyRecordAnswersNoneEverywhere) {
    RawData record;
    EXPECT_TRUE(record.get_bodyparts().empty());
    EXPECT_EQ(record.get_data("head"), nullptr);
    EXPECT_FALSE(record.get_landmark("head", "0"));
}

TEST(RawData, AddLandmarkCreatesBodyPartAndKeepsFirstPlaceOnReplace) {
    RawData record;
    record.add_landmark("Left", "wrist", Landmark{0.1, 0.2});
    EXPECT_EQ(record.get_bodyparts(), Names{"Left"});
    EXPECT_EQ(landmark_names(record.get_data("Left")), Names{"wrist"});
    EXPECT_FALSE(record.get_landmark("Left", "index_tip"));
    EXPECT_FALSE(record.get_landmark("Right", "wrist"));

    record.add_landmark("Left", "index_tip", Landmark{0.3, 0.4, -0.1});
    // Replacing wrist changes its value but not its place: it stays ahead of index_tip, which was
    // added in between.
    record.add_landmark("Left", "wrist", (Landmark{0.5, 0.6}));
    EXPECT_EQ(landmark_names(record.get_data("Left")), (Names{"wrist", "index_tip"}));
    EXPECT_EQ(record.get_landmark("Left", "wrist"), (Landmark{0.5, 0.6}));

    // get_data hands out the record's own map: a change through it shows in the record.
    record.get_data("Left")->set("thumb_tip", (Landmark{1, 2}));
    EXPECT_EQ(record.get_landmark("Left", "thumb_tip"), (Landmark{1, 2}));
}

TEST(RawData, SpeechPhraseWithoutCoordinates) {
    RawData record;
    // Without a third argument the name is stored with a default Landmark, which is a different
    // answer from the empty result for an unknown name.
    record.add_landmark("speech", "");
    EXPECT_EQ(record.get_bodyparts(), Names{"speech"});
    ASSERT_NE(record.get_data("speech"), nullptr);
    EXPECT_EQ(landmark_names(record.get_data("speech")), Names{""});
    EXPECT_EQ(record.get_landmark("speech", ""), Landmark{});  // a phrase has no place
    EXPECT_FALSE(record.get_landmark("speech", "never said"));
}

TEST(RawData, CombineTakesOverWholeMapsInOrder) {
    RawData empty;
    RawData hands;
    hands.add_landmark("Right", "wrist", Landmark{1, 1});
    hands.add_landmark("Left", "wrist", Landmark{2, 2});

    hands.combine(empty);
    EXPECT_EQ(hands.get_bodyparts(), (Names{"Right", "Left"}));

    RawData frame;
    frame.add_landmark("head", "0", Landmark{3, 3});
    frame.combine(hands);
    EXPECT_EQ(frame.get_bodyparts(), (Names{"head", "Right", "Left"}));
    // Maps are shared, not copied; the other record keeps its contents.
    EXPECT_EQ(frame.get_data("Left"), hands.get_data("Left"));
    EXPECT_EQ(hands.get_bodyparts(), (Names{"Right", "Left"}));

    RawData nothing;
    // Combining a record with itself passes only because it is empty and so has no body part in
    // common; the same call on a filled record is refused.
    nothing.combine(nothing);
    EXPECT_TRUE(nothing.get_bodyparts().empty());
}

TEST(RawData, CombineWithCommonBodyPartFailsAndChangesNothing) {
    RawData frame;
    frame.add_landmark("head", "0", Landmark{1, 1});
    RawData other;
    // The new body part is added before the clashing one, so a merge that copied maps while still
    // looking for clashes would leave "body" behind in frame.
    other.add_landmark("body", "nose", Landmark{2, 2});
    other.add_landmark("head", "1", Landmark{3, 3});

    try {
        frame.combine(other);
        FAIL() << "expected a failure";
    } catch (const RuntimeError& e) {
        EXPECT_STREQ(e.what(), "Attempt to combine two RawData instances that contain the same body parts");
    }
    EXPECT_EQ(frame.get_bodyparts(), Names{"head"});
    EXPECT_EQ(landmark_names(frame.get_data("head")), Names{"0"});

    EXPECT_THROW(frame.combine(frame), RuntimeError);
    EXPECT_EQ(frame.get_bodyparts(), Names{"head"});
}

}  // namespace
}  // namespace vexmoro
