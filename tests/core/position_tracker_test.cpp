#include "core/position_tracker.hpp"

#include <gtest/gtest.h>

#include "common/errors.hpp"
#include "core/engine_fakes.hpp"

namespace vexmoro {
namespace {

using testing::FlagPosition;

// A frame in which "head" holds the given primitive states (none: the primitive is left out).
RawData head_frame(const std::map<std::string, PrimitiveState>& states) {
    RawData record;
    for (const auto& [name, state] : states) {
        record.add_landmark("head", name, state ? testing::flag(*state) : Landmark{});  // not computable
    }
    return record;
}

PositionTracker head_tracker() { return PositionTracker("head", position_class<FlagPosition>()); }

TEST(PositionTracker, FirstUpdateReportsWholeUsedSet) {
    PositionTracker tracker = head_tracker();
    EXPECT_EQ(tracker.get_name(), "head");
    EXPECT_EQ(tracker.get_current_position(), nullptr);

    // Body part absent: every state is none, and still every used name counts as changed.
    EXPECT_EQ(tracker.update(RawData(), NameSet{"smile", "blink"}), (NameSet{"blink", "smile"}));
    ASSERT_NE(tracker.get_current_position(), nullptr);
    EXPECT_EQ(tracker.get_current_position()->get_primitive("smile"), std::nullopt);

    PositionTracker other = head_tracker();
    EXPECT_TRUE(other.update(head_frame({{"smile", true}}), NameSet{}).empty());
}

TEST(PositionTracker, StateTransitionsBetweenFrames) {
    const PrimitiveState T = true, F = false, N = std::nullopt;
    struct Case {
        PrimitiveState before, after;
        bool changed;
    };
    const Case cases[] = {{F, T, true},  {T, F, true},  {F, N, true},  {N, F, true},  {T, N, true},
                          {N, T, true},  {N, N, false}, {T, T, false}, {F, F, false}};
    for (const auto& c : cases) {
        PositionTracker tracker = head_tracker();
        tracker.update(head_frame({{"smile", c.before}}), NameSet{"smile"});
        PositionPtr first = tracker.get_current_position();
        NameSet changed = tracker.update(head_frame({{"smile", c.after}}), NameSet{"smile"});
        EXPECT_EQ(changed.count("smile") == 1, c.changed)
            << "from " << (c.before ? std::to_string(*c.before) : "none") << " to "
            << (c.after ? std::to_string(*c.after) : "none");
        // The new position replaces the old one whether or not anything changed.
        EXPECT_NE(tracker.get_current_position(), first);
    }
}

TEST(PositionTracker, LosingTheBodyPartAndChangingTheUsedSet) {
    PositionTracker tracker = head_tracker();
    tracker.update(head_frame({{"smile", true}, {"blink", false}, {"tilt", std::nullopt}}),
                   NameSet{"smile", "blink", "tilt"});

    // Lost: the names that were true or false are reported; the current position is a real one.
    EXPECT_EQ(tracker.update(RawData(), NameSet{"smile", "blink", "tilt"}), (NameSet{"blink", "smile"}));
    ASSERT_NE(tracker.get_current_position(), nullptr);
    EXPECT_TRUE(tracker.update(RawData(), NameSet{"smile", "blink", "tilt"}).empty());

    // A name that joins the used set is reported whatever its state; a dropped one too.
    EXPECT_EQ(tracker.update(RawData(), NameSet{"smile", "blink", "nod"}), (NameSet{"nod", "tilt"}));
    // A name in both sets is reported only when its state differs.
    EXPECT_EQ(tracker.update(head_frame({{"smile", true}}), NameSet{"smile", "blink", "nod"}), NameSet{"smile"});
}

TEST(PositionTracker, ResetDropsThePosition) {
    PositionTracker tracker = head_tracker();
    EXPECT_TRUE(tracker.reset().empty());
    EXPECT_TRUE(tracker.reset().empty());

    tracker.update(head_frame({{"smile", true}}), NameSet{"smile", "blink"});
    EXPECT_EQ(tracker.reset(), (NameSet{"blink", "smile"}));
    EXPECT_EQ(tracker.get_current_position(), nullptr);
    EXPECT_TRUE(tracker.reset().empty());
    EXPECT_EQ(tracker.update(head_frame({{"smile", true}}), NameSet{"smile"}), NameSet{"smile"});
    EXPECT_EQ(tracker.get_name(), "head");
}

TEST(PositionTracker, FailingPositionClassKeepsThePreviousPosition) {
    bool fail = false;
    PositionTracker tracker("head", [&fail](const LandmarkMapPtr& map, const std::optional<NameSet>& used) {
        if (fail) throw ValueError("bad landmarks");
        return PositionPtr(std::make_shared<FlagPosition>(map, used));
    });
    tracker.update(head_frame({{"smile", true}}), NameSet{"smile"});
    PositionPtr kept = tracker.get_current_position();
    fail = true;
    EXPECT_THROW(tracker.update(head_frame({{"smile", false}}), NameSet{"smile"}), ValueError);
    EXPECT_EQ(tracker.get_current_position(), kept);
}

TEST(Position, BaseQueriesAndBaseClassAreNotImplemented) {
    struct Bare : Position {};
    Bare bare;
    EXPECT_THROW(bare.get_primitive("x"), NotImplementedError);
    EXPECT_THROW(bare.get_landmark("x"), NotImplementedError);
    EXPECT_THROW(bare.get_primitives_names(), NotImplementedError);
    PositionTracker tracker("head", base_position_class());
    EXPECT_THROW(tracker.update(RawData(), NameSet{"x"}), NotImplementedError);
}

}  // namespace
}  // namespace vexmoro
