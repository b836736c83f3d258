#pragma once
// What the networks estimate from a camera picture steers the cursor, the touch contacts and the
// pen. An estimate is no measurement: a network can answer NaN, an infinity or a point billions of
// pixels away, and a pixel position made from that would not fit an integer. Such an estimate is
// dropped here, before it reaches the system: the cursor stays where it is. The first one dropped
// in the process is said in one line on stderr; later ones are dropped without a word.
#include <string>

namespace vexmoro {

// How far beyond its area a point may lie and still count as near it: one area's size on every
// side (hands and noses at the picture's edge are estimated a little outside it).
inline constexpr double kNearArea = 1.0;
// A relative cursor step longer than this is none a person made: no screen is that wide.
inline constexpr double kLongestStep = 16384;

// (x, y) as fractions of the screen or of the camera picture (0 to 1 across it): usable when both
// are finite and within kNearArea of the area.
bool usable_point(double x, double y);
// A relative cursor step in pixels: usable when both parts are finite and at most kLongestStep.
bool usable_step(double dx, double dy);
// A wheel amount in notches: usable when finite and within what one wheel input can carry.
bool usable_scroll(double amount);

}  // namespace vexmoro
