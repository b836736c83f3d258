/*
 * Checks how a gesture starts, is recorded and ends as the position held by its tracker changes. A
 * factory tests the tracker's current position and returns either a new gesture or null; the
 * gesture then reads the same tracker again on each update(). The tests therefore alter the
 * tracker between calls and look at the verdict and the stored positions. Those on Gesture alone
 * mostly replace the factory's test with a lambda.
 */
#include "core/gesture.hpp"

#include <gtest/gtest.h>

#include "common/clock.hpp"
#include "common/errors.hpp"
#include "core/engine_fakes.hpp"
#include "core/gesture_factory.hpp"

namespace vexmoro {
namespace {

using testing::FlagPosition;

// A tracker on "Left" whose current position holds the given primitive states.
PositionTrackerPtr tracker_with(const std::map<std::string, PrimitiveState>& states) {
    auto tracker = std::make_shared<PositionTracker>("Left", position_class<FlagPosition>());
    RawData record;
    NameSet used;
    for (const auto& [name, state] : states) {
        // A state of none becomes a landmark without a visibility, which FlagPosition reports as
        // not calculated. That differs from false, which is a marked landmark with x 0.
        record.add_landmark("Left", name, state ? testing::flag(*state) : Landmark{});
        used.insert(name);
    }
    // FlagPosition answers only for names in this set, so each name must be in it as well as in
    // the record.
    tracker->update(record, used);
    return tracker;
}

// Each gesture it makes is called "pinch". The queue limit is captured by value because the lambda
// outlives this call.
GestureFactoryPtr factory_of(PrimitiveSet primitives, std::optional<int64_t> queue = std::nullopt) {
    GestureClass cls = [queue](const std::string& n, PositionChecker c, PositionTrackerPtr t) -> GesturePtr {
        return std::make_shared<Gesture>(n, std::move(c), std::move(t), queue);
    };
    return std::make_shared<GestureFactory>("pinch", cls, std::move(primitives));
}

TEST(Primitive, SetHoldsEachNameAndStatePairOnce) {
    // The name and the state together form the key: the repeated pair is dropped while the same
    // name with the other state stays, leaving two.
    PrimitiveSet set{{"index_pinched", true}, {"index_pinched", true}, {"index_pinched", false}};
    EXPECT_EQ(set.size(), 2u);
    // Equal pairs must hash alike. Unequal ones may collide, so the next line compares the pairs
    // and not their hashes.
    EXPECT_EQ(PrimitiveHash()({"a", true}), PrimitiveHash()({"a", true}));
    EXPECT_NE((Primitive{"a", true}), (Primitive{"a", false}));
}

TEST(GestureFactory, NoPositionAndUncalculatedPrimitivesFail) {
    auto factory = factory_of({{"index_pinched", true}});
    // Never updated, so it has no current position to test.
    auto no_position = std::make_shared<PositionTracker>("Left", position_class<FlagPosition>());
    EXPECT_EQ(factory->update(no_position), nullptr);
    EXPECT_FALSE(factory->_check_position(nullptr));

    // A primitive the position reports as none satisfies neither required state.
    for (bool required : {true, false}) {
        // Run for both required states, since a test that treated none as false would wrongly pass
        // when false is required.
        auto f = factory_of({{"index_pinched", required}});
        EXPECT_EQ(f->update(tracker_with({{"index_pinched", std::nullopt}})), nullptr) << required;
    }
}

TEST(GestureFactory, CreatesAFreshGestureWhenEveryPrimitiveHolds) {
    auto factory = factory_of({{"index_pinched", true}, {"hand_closed", false}});
    auto tracker = tracker_with({{"index_pinched", true}, {"hand_closed", false}});
    GesturePtr first = factory->update(tracker);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->get_name(), "pinch");
    EXPECT_EQ(first->get_bodypart_name(), "Left");
    EXPECT_TRUE(first->update());  // the checker is the factory's test, run on the same position
    // The factory does not hand out its earlier gesture again: the same tracker and position give
    // a second, separate object.
    GesturePtr second = factory->update(tracker);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);

    // An empty primitive set passes every position that exists.
    EXPECT_NE(factory_of({})->update(tracker), nullptr);
}

TEST(GestureFactory, StopsAtTheFirstMismatch) {
    // Sets iterate by name: "a" is asked first and fails, so "b" and "c" are never asked.
    auto factory = factory_of({{"a", true}, {"b", true}, {"c", true}});
    auto tracker = tracker_with({{"a", false}, {"b", true}, {"c", true}});
    auto position = std::static_pointer_cast<const FlagPosition>(tracker->get_current_position());
    // Compared as a difference, so that queries made before this point do not count.
    int before = position->queries;
    EXPECT_EQ(factory->update(tracker), nullptr);
    EXPECT_EQ(position->queries - before, 1);
}

TEST(GestureFactory, GestureKeepsItsTestAfterTheFactoryIsDropped) {
    auto tracker = tracker_with({{"index_pinched", true}});
    // The factory is a temporary that dies at the end of this statement, so the gesture's checker
    // must own whatever it needs from it.
    GesturePtr gesture = factory_of({{"index_pinched", true}})->update(tracker);
    ASSERT_NE(gesture, nullptr);
    EXPECT_TRUE(gesture->update());
    // The new record holds no landmark for index_pinched, so the required true can no longer be
    // met.
    tracker->update(RawData(), NameSet{"index_pinched"});
    EXPECT_FALSE(gesture->update());
}

TEST(Gesture, NewGestureHasNothingRecorded) {
    Gesture gesture("smile", [](const PositionPtr&) { return true; }, tracker_with({}), 3);
    EXPECT_EQ(gesture.get_frames_held(), 0);
    EXPECT_EQ(gesture.get_frames_stored(), 0);
    EXPECT_TRUE(gesture.get_last_n_positions(3).empty());
    EXPECT_GE(gesture.get_time_held(), 0.0);
    // Throws when nothing is stored, which keeps this case apart from a stored null position.
    EXPECT_THROW(gesture.get_last_position(), IndexError);
}

// The position is recorded whatever the verdict, so the refused first update counts too and the
// frames held reach 2. The tracker does not move in between, so the checker sees the same position
// twice.
TEST(Gesture, UpdateRecordsTheTrackersPositionAndReturnsTheCheckersVerdict) {
    auto tracker = tracker_with({{"smile", true}});
    std::vector<PositionPtr> checked;
    bool verdict = false;
    Gesture gesture("smile", [&](const PositionPtr& p) { checked.push_back(p); return verdict; }, tracker);
    EXPECT_FALSE(gesture.update());
    verdict = true;
    EXPECT_TRUE(gesture.update());
    EXPECT_EQ(gesture.get_frames_held(), 2);
    EXPECT_EQ(gesture.get_last_position(), tracker->get_current_position());
    EXPECT_EQ(checked, (std::vector<PositionPtr>{tracker->get_current_position(), tracker->get_current_position()}));
}

// Five updates against a limit of 3 leave 5 frames held but only the last 3 stored, seen[2] to
// seen[4].
TEST(Gesture, BoundedAndUnboundedQueues) {
    auto tracker = std::make_shared<PositionTracker>("Left", position_class<FlagPosition>());
    std::vector<PositionPtr> seen;
    Gesture bounded("g", [](const PositionPtr&) { return true; }, tracker, 3);
    Gesture unbounded("g", [](const PositionPtr&) { return true; }, tracker);
    for (int i = 0; i < 5; ++i) {
        tracker->update(RawData(), NameSet{"x"});
        seen.push_back(tracker->get_current_position());
        bounded.update();
        unbounded.update();
    }
    EXPECT_EQ(bounded.get_frames_held(), 5);
    EXPECT_EQ(bounded.get_frames_stored(), 3);
    // Asking for more than is stored returns what there is, oldest first.
    EXPECT_EQ(bounded.get_last_n_positions(10), (std::vector<PositionPtr>{seen[2], seen[3], seen[4]}));
    EXPECT_EQ(bounded.get_last_n_positions(2), (std::vector<PositionPtr>{seen[3], seen[4]}));
    // A count of 0 returns all the stored positions, not an empty list.
    EXPECT_EQ(bounded.get_last_n_positions(0).size(), 3u);

    // With the 5 updates above this makes 100, and none has been dropped.
    for (int i = 0; i < 95; ++i) unbounded.update();
    EXPECT_EQ(unbounded.get_frames_stored(), 100);

    // A limit of 0 is refused at construction and does not mean unbounded.
    EXPECT_THROW(Gesture("g", [](const PositionPtr&) { return true; }, tracker, 0), ValueError);
}

// After a reset the update returns false, yet it still stores a null position and counts as a
// frame. The count of 1 also shows that creating the gesture records nothing.
TEST(Gesture, TrackerWithoutPositionEndsTheGesture) {
    auto tracker = tracker_with({{"index_pinched", true}});
    GesturePtr gesture = factory_of({{"index_pinched", true}})->update(tracker);
    tracker->reset();
    EXPECT_FALSE(gesture->update());
    EXPECT_EQ(gesture->get_last_position(), nullptr);
    EXPECT_EQ(gesture->get_frames_held(), 1);
}

TEST(Gesture, TimeHeldRunsOnTheMonotonicClockFromConstruction) {
    // Must be in use before the gesture is built, because the start time, 100.0 here, is taken at
    // construction. Readings at 100.25 and 101.25 then give 0.25 and 1.25.
    ManualClock clock(100.0);
    ScopedClock use(clock);
    Gesture gesture("g", [](const PositionPtr&) { return false; }, tracker_with({}));
    clock.advance(0.25);
    EXPECT_DOUBLE_EQ(gesture.get_time_held(), 0.25);
    gesture.update();  // ends the activation; the time keeps growing
    clock.advance(1.0);
    EXPECT_DOUBLE_EQ(gesture.get_time_held(), 1.25);
}

}  // namespace
}  // namespace vexmoro
