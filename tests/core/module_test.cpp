/*
 * Tests a module by itself, with a scripted detector in place of a real one. Primitives go in
 * through the script, and frame() returns the gestures created in that frame. The module keeps its
 * factories by gesture name and also by primitive; a tracker for each body part remembers the last
 * position, and only factories whose primitives changed are tested. The later tests use the class
 * record, which runs its set-up once and supplies calibration and creation.
 */
#include "core/module.hpp"

#include <gtest/gtest.h>

#include "common/errors.hpp"
#include "core/engine_fakes.hpp"
#include "core/run_context.hpp"

namespace vexmoro {
namespace {

using testing::DetectorScript;
using testing::make_module_class;
using testing::OpenModule;

class ModuleTest : public ::testing::Test {
protected:
    std::shared_ptr<DetectorScript> script = std::make_shared<DetectorScript>();
    ModuleClass hand_class = make_module_class({"Left", "Right"}, script);
    // Built from hand_class, which in turn needs the script, so the three members must keep this
    // order.
    OpenModule module{hand_class};
    cv::Mat image = cv::Mat::zeros(4, 4, CV_8UC3);

    // Starts with an empty record each time, so what carries over between frames is the state
    // inside the module, mainly its trackers.
    GestureList frame() {
        RawData record;
        return module.update_and_get_activated_gestures(record, image);
    }
};

TEST_F(ModuleTest, ModuleWithoutGesturesSkipsItsDetector) {
    EXPECT_FALSE(module.is_active());
    EXPECT_TRUE(frame().empty());
    module.add_gesture("pinch", {{"pinched", true}});
    script->set("Left", "pinched", true);
    EXPECT_EQ(frame().size(), 1u);
    // The first frame() had no gesture to look for and did not reach the detector, so only the
    // second one counts.
    EXPECT_EQ(script->calls, 1);
    module.remove_gesture("pinch");
    EXPECT_FALSE(module.is_active());
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(script->calls, 1);
}

TEST_F(ModuleTest, FactoriesAreTestedOnlyWhenTheirPrimitivesChange) {
    // A primitive listed as false is a condition too: this gesture needs "pinched" true and
    // "closed" false at the same time.
    module.add_gesture("pinch_open", {{"pinched", true}, {"closed", false}});
    module.add_gesture("thumbs", {{"thumb_up", true}});
    script->set("Left", "pinched", true);
    script->set("Left", "closed", false);
    script->set("Left", "thumb_up", false);

    // Both primitives of pinch_open changed in this frame: its factory is tested once.
    GestureList first = frame();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ((*first.begin())->get_name(), "pinch_open");
    // Held steady: no new test, so no second gesture.
    EXPECT_TRUE(frame().empty());
    // A change of a primitive no gesture uses leads to no test.
    script->set("Left", "wave", true);
    EXPECT_TRUE(frame().empty());
    // A change of thumb_up tests only thumbs.
    script->set("Left", "thumb_up", true);
    GestureList third = frame();
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ((*third.begin())->get_name(), "thumbs");
}

TEST_F(ModuleTest, BothTrackersCanCreateTheSameGestureInOneFrame) {
    module.add_gesture("pinch", {{"pinched", true}});
    script->set("Left", "pinched", true);
    script->set("Right", "pinched", true);
    GestureList gestures = frame();
    // One factory serves both trackers, so a single frame yields two gestures of the same name,
    // told apart by their body part.
    ASSERT_EQ(gestures.size(), 2u);
    std::set<std::string> parts;
    for (const auto& g : gestures) parts.insert(g->get_bodypart_name());
    EXPECT_EQ(parts, (std::set<std::string>{"Left", "Right"}));
}

TEST_F(ModuleTest, RemovingTheLastGestureResetsTrackersSoAReAddedGestureIsTestedAgain) {
    module.add_gesture("pinch", {{"pinched", true}});
    script->set("Left", "pinched", true);
    EXPECT_EQ(frame().size(), 1u);
    module.remove_gesture("pinch");
    // Without this reset the tracker would still remember "pinched" as true, see no change in the
    // next frame and leave the new factory untested.
    for (const auto& [name, tracker] : module._position_trackers) EXPECT_EQ(tracker->get_current_position(), nullptr);

    // Same state as before the removal, yet the factory is tested in the next frame.
    module.add_gesture("pinch", {{"pinched", true}});
    EXPECT_EQ(frame().size(), 1u);
}

TEST_F(ModuleTest, PrimitiveIndexFollowsAddAndRemove) {
    module.add_gesture("a", {{"pinched", true}, {"closed", false}});
    module.add_gesture("b", {{"pinched", true}});
    NameSet used = module.get_currently_used_primitives();
    EXPECT_EQ(used, (NameSet{"closed", "pinched"}));
    // This edits the caller's copy; the module's own index must stay at two names.
    used.insert("changed by the caller");
    EXPECT_EQ(module.get_currently_used_primitives().size(), 2u);

    module.remove_gesture("a");
    // "closed" goes with its last factory, while "pinched" is still needed by "b".
    EXPECT_EQ(module.get_currently_used_primitives(), NameSet{"pinched"});
    EXPECT_TRUE(module.is_active());
    EXPECT_EQ(module._primitive_to_gesture_factories.at("pinched").size(), 1u);

    // A failed removal must leave both the factories and the primitive index as they were, which
    // the next two checks confirm.
    EXPECT_THROW(module.remove_gesture("a"), KeyError);
    EXPECT_EQ(module._gesture_name_to_factory.size(), 1u);
    EXPECT_EQ(module.get_currently_used_primitives(), NameSet{"pinched"});

    module.remove_gesture("b");
    EXPECT_TRUE(module.get_currently_used_primitives().empty());
}

TEST_F(ModuleTest, GestureAddedAgainReplacesItsFactoryEverywhere) {
    module.add_gesture("pinch", {{"pinched", true}});
    // Unlike Model::add_gesture(), which keeps the first of a name, the module takes the latest.
    // The old factory has to leave the primitive index too, or "pinched" would still create
    // gestures.
    module.add_gesture("pinch", {{"closed", true}});
    EXPECT_EQ(module.get_currently_used_primitives(), NameSet{"closed"});
    // The first factory is gone: a change of its primitive creates nothing.
    script->set("Left", "pinched", true);
    EXPECT_TRUE(frame().empty());
    // Removing the name empties the module.
    module.remove_gesture("pinch");
    EXPECT_TRUE(module.get_currently_used_primitives().empty());
    EXPECT_FALSE(module.is_active());
}

TEST_F(ModuleTest, GestureWithoutPrimitivesActivatesButIsNeverTested) {
    // Factories are reached through their primitives, and this one has none. It is still held by
    // name, which keeps the module active and its detector running.
    module.add_gesture("empty", {});
    EXPECT_TRUE(module.is_active());
    EXPECT_EQ(module._gesture_name_to_factory.count("empty"), 1u);
    script->set("Left", "pinched", true);
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(script->calls, 1);
}

TEST_F(ModuleTest, DetectorFailureReachesTheCaller) {
    module.add_gesture("pinch", {{"pinched", true}});
    // The module does not catch the exception. Whether it is reported or thrown further depends on
    // the thread Model runs the module on.
    script->fail_with = "camera glitch";
    EXPECT_THROW(frame(), RuntimeError);
}

TEST(ModuleClassTest, PreInitialisationRunsOncePerClass) {
    auto script = std::make_shared<DetectorScript>();
    int hand_runs = 0, body_runs = 0;
    bool body_fails = true;
    ModuleClass hand = make_module_class({"Left"}, script);
    hand._do_pre_initialization = [&] { ++hand_runs; };
    ModuleClass body = make_module_class({"body"}, script);
    // body_fails is captured by reference, so clearing it later lets the same function succeed.
    body._do_pre_initialization = [&] {
        ++body_runs;
        if (body_fails) throw RuntimeError("classifier tables missing");
    };

    hand.pre_initialize();
    hand.pre_initialize();
    // Constructing a module also asks for the set-up; the record is already marked, so the count
    // stays at one.
    OpenModule first(hand);
    EXPECT_EQ(hand_runs, 1);
    EXPECT_TRUE(hand._pre_initialized);
    EXPECT_FALSE(body._pre_initialized);

    // A failed set-up leaves the class unmarked, so the next call tries again.
    EXPECT_THROW(body.pre_initialize(), RuntimeError);
    EXPECT_FALSE(body._pre_initialized);
    body_fails = false;
    OpenModule second(body);
    // One failed run and one started by the constructor of "second".
    EXPECT_EQ(body_runs, 2);
    EXPECT_TRUE(body._pre_initialized);
}

TEST(ModuleClassTest, CalibrateAndCreateGoThroughTheClassRecord) {
    auto script = std::make_shared<DetectorScript>();
    ModuleClass cls = make_module_class({"Left"}, script);
    EXPECT_FALSE(cls.calibrate(Value("depth")).stored);  // no calibration: nothing happens
    Value seen;
    cls._calibrate = [&](const Value& params) {
        seen = params;
        return CalibrationResult{{{"modules/x", Value(1)}}, true};
    };
    const CalibrationResult result = cls.calibrate(Value("depth"));
    EXPECT_EQ(seen, Value("depth"));
    // value_of() returns a pointer, so the test must stop here on null, before the next line
    // dereferences it.
    ASSERT_NE(result.value_of("modules/x"), nullptr);
    EXPECT_EQ(*result.value_of("modules/x"), Value(1));
    RunContext context;
    RunContext* made_in = nullptr;
    cls._create = [&cls, &made_in](RunContext& c) {
        // Keeps the address to prove that the caller's own context arrives, not a copy.
        made_in = &c;
        return std::make_shared<OpenModule>(cls);
    };
    EXPECT_NE(cls.create(context), nullptr);
    EXPECT_EQ(made_in, &context);
}

TEST(ModuleBase, BaseClassesAreNotImplemented) {
    EXPECT_THROW(Module(), NotImplementedError);
    // Overrides nothing, so the call below reaches the base version, which throws.
    struct Bare : LandmarkDetector {};
    Bare detector;
    RawData record;
    EXPECT_THROW(detector.get_raw_data(record, cv::Mat()), NotImplementedError);
}

}  // namespace
}  // namespace vexmoro
