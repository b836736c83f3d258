/*
 * Checks that publishing a mode makes its name and the matching ModeTraits readable from the
 * context, and that the exercise set has a default and its own setter.
 */
#include "core/run_context.hpp"

#include <gtest/gtest.h>

namespace vexmoro {
namespace {

TEST(RunContext, PublishesAModeWithItsTraits) {
    RunContext context;
    EXPECT_EQ(context.mode(), "");
    EXPECT_EQ(context.mode_traits(), ModeTraits{});
    context.publish_mode("fps_left");
    EXPECT_EQ(context.mode(), "fps_left");
    EXPECT_EQ(context.mode_traits(), ModeTraits::of("fps_left"));
    EXPECT_EQ(context.exercise_set(), "no_equipment");
    context.set_exercise_set("equipment");
    EXPECT_EQ(context.exercise_set(), "equipment");
}

}  // namespace
}  // namespace vexmoro
