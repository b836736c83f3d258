/*
 * Tests estimated points, steps and wheel amounts against fixed ranges and answers whether they
 * may be used. A value within range passes silently; the rest go through drop, which answers
 * false. The three checks share its one flag, so a bad wheel amount also uses up the message for a
 * later bad point.
 */
#include "common/estimate_checks.hpp"

#include <atomic>
#include <cmath>
#include <iostream>

#include "common/formatting.hpp"

namespace vexmoro {

namespace {

// One wheel input carries amount * 120 as a 32-bit number.
constexpr double kLargestScroll = 2147483647.0 / 120.0;

std::atomic<bool> dropped_before{false};

// False, after saying so the first time in the process.
bool drop(const std::string& what, const std::string& values) {
    // The exchange reads and sets the flag in one step, so among threads that drop at once only
    // one prints.
    if (!dropped_before.exchange(true))
        std::cerr << "Dropped an estimated " << what << " (" << values
                  << "): the cursor stays where it is; later ones are dropped without a word" << std::endl;
    return false;
}

// Measured from the middle the limit is 1.5, so -1 to 2 passes: 1.8 lies 1.3 away, 2.1 lies 1.6.
bool near_area(double fraction) { return std::isfinite(fraction) && std::abs(fraction - 0.5) <= 0.5 + kNearArea; }

bool short_step(double pixels) { return std::isfinite(pixels) && std::abs(pixels) <= kLongestStep; }

}  // namespace

bool usable_point(double x, double y) {
    if (near_area(x) && near_area(y)) return true;
    return drop("point that is not a finite number on or near the screen",
                "x " + format_float(x) + ", y " + format_float(y));
}

bool usable_step(double dx, double dy) {
    if (short_step(dx) && short_step(dy)) return true;
    return drop("cursor step that is not a finite number of pixels within a screen's width",
                "dx " + format_float(dx) + ", dy " + format_float(dy));
}

bool usable_scroll(double amount) {
    if (std::isfinite(amount) && std::abs(amount) <= kLargestScroll) return true;
    return drop("wheel amount that is not a finite number one wheel input can carry",
                "amount " + format_float(amount));
}

}  // namespace vexmoro
