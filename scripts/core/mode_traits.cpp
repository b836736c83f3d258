/*
 * Derives a mode's traits from independent, case-sensitive substring searches in its name;
 * "fps_left" sets both shooter and left_handed.
 */
#include "core/mode_traits.hpp"

namespace vexmoro {

ModeTraits ModeTraits::of(const std::string& mode_name) {
    auto holds = [&mode_name](const char* part) { return mode_name.find(part) != std::string::npos; };
    ModeTraits traits;
    traits.stored = !holds("idle");
    traits.shooter = holds("fps");
    traits.left_handed = holds("left");
    traits.right_handed = holds("right");
    return traits;
}

}  // namespace vexmoro
