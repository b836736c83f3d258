/*
 * Runs a table of mode names through ModeTraits::of and compares the whole result with the
 * expected flags, naming the mode on a mismatch.
 */
#include "core/mode_traits.hpp"

#include <gtest/gtest.h>

namespace vexmoro {
namespace {

TEST(ModeTraits, NamesSayWhetherAModeIsStoredSteersAndWithWhichHand) {
    struct Case {
        const char* name;
        // In order: stored, steers, left hand, right hand. The flags are independent:
        // "fps_idle_left" is not stored because of its idle part, yet it still steers, with the
        // left hand.
        ModeTraits traits;
    } cases[] = {
        {"nose_pointer", {true, false, false, false}},
        {"hand_idle", {false, false, false, false}},
        {"idle", {false, false, false, false}},
        {"Idle", {true, false, false, false}},  // the conventions are lower case
        {"fps", {true, true, false, false}},
        {"FPS_game", {true, false, false, false}},
        {"fps_left", {true, true, true, false}},
        {"fps_right", {true, true, false, true}},
        {"fps_left_right", {true, true, true, true}},
        {"body_shooter_left", {true, false, true, false}},  // handed, but no shooter steering
        {"fps_idle_left", {false, true, true, false}},
        {"", {true, false, false, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(ModeTraits::of(c.name), c.traits) << c.name;
}

}  // namespace
}  // namespace vexmoro
