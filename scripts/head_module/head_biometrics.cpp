/*
 * Turns the 68 points of a face into ratios and slopes, which do not change with the size of the
 * face in the picture, plus the jaw width in pixels. The constructor does all the work: it copies
 * the points out of the text-keyed map into an array once, then each measure reads that array and
 * stores its result by name. The jaw width must come first, because the eyebrow distance reads it
 * back from the stored results. With a null map nothing is computed.
 */
#include "head_module/head_biometrics.hpp"

#include <cmath>
#include <string>

#include "common/errors.hpp"

namespace vexmoro {

namespace {
double dist(const HeadBiometrics::Point& a, const HeadBiometrics::Point& b) {
    const double dx = a[0] - b[0];
    const double dy = a[1] - b[1];
    return std::sqrt(dx * dx + dy * dy);
}
}  // namespace

HeadBiometrics::HeadBiometrics(LandmarkMapPtr landmarks) : _landmarks(std::move(landmarks)) {
    if (_landmarks) _calculate_biometrics();
}

double HeadBiometrics::_eye_aspect_ratio(const std::array<Point, 6>& eye) {
    const double a = dist(eye[1], eye[5]);
    const double b = dist(eye[2], eye[4]);
    const double c = dist(eye[0], eye[3]);
    // With lid gaps of 6 and 6 and eye corners 30 apart this gives 12 / 60 = 0.2; it nears 0 as
    // the lids close.
    return (a + b) / (2.0 * c);
}

double HeadBiometrics::_mouth_aspect_ratio(const std::array<Point, 20>& mouth) {
    const double a = dist(mouth[13], mouth[19]);
    const double b = dist(mouth[14], mouth[18]);
    const double c = dist(mouth[15], mouth[17]);
    const double d = dist(mouth[12], mouth[16]);
    return (a + b + c) / (2.0 * d);
}

void HeadBiometrics::_calculate_biometrics() {
    // A missing point is the detector's contract broken: reported as a KeyError naming it.
    for (int i = 0; i < 68; ++i) {
        const std::string name = std::to_string(i);
        const Landmark* point = _landmarks->find(name);
        if (!point) throw KeyError(name);
        _points[static_cast<std::size_t>(i)] = {point->x, point->y};
    }
    _add_jaw_mouth_width_ratio();
    _add_left_and_right_eye_brow_distance();
    _add_mar();
    _add_ear();
    _add_head_turn_ratio();
    _add_head_rotation();
}

void HeadBiometrics::_add_jaw_mouth_width_ratio() {
    // Pixel coordinates are whole numbers, so the jaw width is one too.
    const double jaw_width = std::abs(p(3)[0] - p(15)[0]);
    // Only horizontal distance counts here: a mouth from x 300 to 360 and a jaw from 250 to 400
    // give 60 / 150 = 0.4.
    const double mouth_width_ratio = std::abs(p(49)[0] - p(55)[0]) / jaw_width;
    _biometrics.set("jaw_width", Value(static_cast<int64_t>(jaw_width)));
    _biometrics.set("mouth_width_ratio", Value(mouth_width_ratio));
}

void HeadBiometrics::_add_left_and_right_eye_brow_distance() {
    const double left = (dist(p(20), p(38)) + dist(p(21), p(39))) / 2.0;
    const double right = (dist(p(25), p(45)) + dist(p(24), p(44))) / 2.0;
    const double jaw_width = _biometrics.at("jaw_width").as_float();
    _biometrics.set("distance_bw_eye_and_eyebrows", Value((left / jaw_width + right / jaw_width) / 2.0));
}

void HeadBiometrics::_add_mar() {
    std::array<Point, 20> mouth;
    // Shifts the numbering so that mouth[12] is point 60, as the ratio's formula expects.
    for (int i = 0; i < 20; ++i) mouth[static_cast<std::size_t>(i)] = p(48 + i);
    _biometrics.set("mar", Value(_mouth_aspect_ratio(mouth)));
}

void HeadBiometrics::_add_ear() {
    std::array<Point, 6> right_eye;
    std::array<Point, 6> left_eye;
    for (int i = 0; i < 6; ++i) {
        right_eye[static_cast<std::size_t>(i)] = p(42 + i);
        left_eye[static_cast<std::size_t>(i)] = p(36 + i);
    }
    _biometrics.set("ear", Value((_eye_aspect_ratio(right_eye) + _eye_aspect_ratio(left_eye)) / 2.0));
}

void HeadBiometrics::_add_head_turn_ratio() {
    const double point_distance_right = dist(p(33), p(13));
    const double point_distance_left = dist(p(33), p(3));
    // Equal distances from point 33 to both sides give 1; 60 on the side of point 3 and 90 on the
    // other give about 0.67.
    _biometrics.set("head_turn_ratio", Value(point_distance_left / point_distance_right));
}

void HeadBiometrics::_add_head_rotation() {
    const double x_dif_left = p(39)[0] - p(36)[0];
    if (x_dif_left != 0) _biometrics.set("slope_of_left_eye", Value((p(39)[1] - p(36)[1]) / x_dif_left));
    // The x difference runs from 45 to 42 but the y difference from 42 to 45, so this slope has
    // the opposite sign to the left eye's: when both eyes drop 3 pixels over 30 to the right, the
    // left slope is 0.1 and the right one -0.1.
    const double x_dif_right = p(42)[0] - p(45)[0];
    if (x_dif_right != 0) _biometrics.set("slope_of_right_eye", Value((p(45)[1] - p(42)[1]) / x_dif_right));
}

}  // namespace vexmoro
