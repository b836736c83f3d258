#pragma once
// Face measures of one frame, from its 68 face points: jaw width, mouth width and eyebrow height
// relative to the jaw, mouth and eye openness, head turn and eye slopes.
#include <array>

#include "common/value.hpp"
#include "core/raw_data.hpp"

namespace vexmoro {

class HeadBiometrics {
public:
    // `landmarks`: the head's landmark map ("0" to "67", pixels) or nullptr (no face), in
    // which case the biometrics stay empty.
    explicit HeadBiometrics(LandmarkMapPtr landmarks);

    // Biometric name -> number, in the order jaw_width, mouth_width_ratio,
    // distance_bw_eye_and_eyebrows, mar, ear, head_turn_ratio, slope_of_left_eye,
    // slope_of_right_eye. An eye slope whose corners share their x coordinate has no value and
    // is left out, so readers see it as missing.
    ValueMap& get_biometrics() { return _biometrics; }

    using Point = std::array<double, 2>;
    // (|e1 e5| + |e2 e4|) / (2 |e0 e3|) over the six points of one eye.
    static double _eye_aspect_ratio(const std::array<Point, 6>& eye);
    // (|m13 m19| + |m14 m18| + |m15 m17|) / (2 |m12 m16|) over the 20 mouth points 48..67.
    static double _mouth_aspect_ratio(const std::array<Point, 20>& mouth);

private:
    void _calculate_biometrics();
    void _add_jaw_mouth_width_ratio();
    void _add_left_and_right_eye_brow_distance();
    void _add_mar();
    void _add_ear();
    void _add_head_turn_ratio();
    void _add_head_rotation();

    const Point& p(int index) const { return _points[static_cast<std::size_t>(index)]; }

    LandmarkMapPtr _landmarks;
    // The 68 points read once from the map.
    std::array<Point, 68> _points{};
    ValueMap _biometrics;
};

}  // namespace vexmoro
