// Estimates steer the cursor only when they are finite numbers on or near the screen; the first one
// dropped in a process is said in one line.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "common/estimate_checks.hpp"

namespace vexmoro {
namespace {

// Runs a table of lambdas through usable_point, usable_step and usable_scroll and compares each
// answer with the expected one. Standard error is captured before the loop, so the text read
// afterwards holds what all the calls wrote together. The message comes once in a process, so the
// order of the table decides which case it describes.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(EstimateChecks, OnlyFiniteValuesOnOrNearTheScreenAreUsedAndTheFirstDropIsSaidOnce) {
    struct Case {
        const char* name;
        std::function<bool()> check;
        bool usable;
    };
    // Limits are tried from both sides: -1 and 2 pass as point coordinates, -1.001 and 2.001 do
    // not. A wheel amount times 120 has to fit a signed 32-bit integer.
    const Case cases[] = {
        {"middle", [] { return usable_point(0.5, 0.5); }, true},
        {"a screen's size beyond each edge", [] { return usable_point(-1.0, 2.0); }, true},
        {"just beyond that", [] { return usable_point(2.001, 0.5); }, false},
        {"above it", [] { return usable_point(0.5, -1.001); }, false},
        {"what the 3D pose network once gave", [] { return usable_point(-136475348303.28333, 0.4); }, false},
        {"nan", [] { return usable_point(0.5, kNaN); }, false},
        {"infinity", [] { return usable_point(kInf, 0.5); }, false},
        {"step across a wide desktop", [] { return usable_step(-16384, 16384); }, true},
        {"longer step", [] { return usable_step(16385, 0); }, false},
        {"step of nan", [] { return usable_step(0, kNaN); }, false},
        {"wheel amount", [] { return usable_scroll(-5.5); }, true},
        {"largest wheel amount", [] { return usable_scroll(2147483647.0 / 120); }, true},
        {"wheel amount beyond 32 bits", [] { return usable_scroll(2147483648.0 / 120); }, false},
        {"wheel amount of minus infinity", [] { return usable_scroll(-kInf); }, false},
    };
    ::testing::internal::CaptureStderr();
    for (const auto& c : cases) EXPECT_EQ(c.check(), c.usable) << c.name;
    // The numbers are those of the first unusable row, so an unusable point put above it changes
    // this text. The eight later drops must add nothing.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Dropped an estimated point that is not a finite number on or near the screen (x 2.001, y 0.5): the "
              "cursor stays where it is; later ones are dropped without a word\n");
}

}  // namespace
}  // namespace vexmoro
