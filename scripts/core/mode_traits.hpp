#pragma once
// What a mode's name says about how the system behaves in it. Mode names carry these meanings by
// convention ("hand_idle" is not stored, "body_shooter_left" steers with the left hand); this is
// the one place that reads them, so the rest of the system asks for a trait, not for a substring.
#include <string>

namespace vexmoro {

struct ModeTraits {
    // The mode is stored as the start mode when it is switched to (not an idle mode: "idle").
    bool stored = true;
    // Shooter steering: camera points steer the view instead of placing the cursor ("fps").
    bool shooter = false;
    // Handedness of the shooter steering and its overlays ("left", "right"; a name may hold both).
    bool left_handed = false;
    bool right_handed = false;

    static ModeTraits of(const std::string& mode_name);

    bool operator==(const ModeTraits&) const = default;
};

}  // namespace vexmoro
