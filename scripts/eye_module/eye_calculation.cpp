/*
 * Maps a gaze direction and a nose position to a place on the screen. denoise_gaze averages recent
 * eye positions, and gaze_coordinates passes the two means to gaze2screen. There get_coor brings
 * both into one axis order, intersects the line of sight with the screen plane, corrects the hit,
 * and converts it from lengths to pixels to fractions.
 */
#include "eye_module/eye_calculation.hpp"

#include <cmath>
#include <string>

#include "common/errors.hpp"
#include "platform/platform.hpp"
#include "tools/config.hpp"

namespace vexmoro {

namespace {
double number_at(Config& config, const char* path) { return config.get_data(path).as_float(); }
}  // namespace

gaze2screen::gaze2screen(Config& config)
    : screen_h(number_at(config, "modules/eye/screen_h")),
      screen_w(number_at(config, "modules/eye/screen_w")),
      camera_h(number_at(config, "modules/eye/camera_h")),
      monitor_width(platform::screens().get_system_metrics(platform::SM_CXSCREEN)),
      monitor_height(platform::screens().get_system_metrics(platform::SM_CYSCREEN)),
      distance_bias(number_at(config, "modules/eye/distance_bias")),
      ys_calibrate(number_at(config, "modules/eye/ys_calibrate")),
      y_coefficient(number_at(config, "modules/eye/y_coefficient")),
      y_x_coefficient(number_at(config, "modules/eye/y_x_coefficient")),
      x_l_coefficient(number_at(config, "modules/eye/x_l_coefficient")),
      x_r_coefficient(number_at(config, "modules/eye/x_r_coefficient")),
      x_bias(number_at(config, "modules/eye/x_bias")),
      x_r_y_coefficient(number_at(config, "modules/eye/x_r_y_coefficient")) {}

// The steps depend on their order, since each takes the units and axes the one before returns. A
// NaN point passes through the later arithmetic as NaN.
std::pair<double, double> gaze2screen::get_coor(const std::array<double, 3>& gaze_vector,
                                                const std::array<double, 3>& nose_3d) const {
    const auto nose_pro = nose_process(nose_3d);
    const auto gaze_pro = gaze_process(gaze_vector);
    const auto [x1, y1] = point2screen(nose_pro, gaze_pro);
    const auto [xs, ys] = convert2screen(x1, y1);
    const auto [xp, yp] = convert2pixel(xs, ys);
    return xy2screen_percent(xp, yp);
}

// Reorders (depth, horizontal, vertical) to (horizontal, vertical, depth), so that the screen is
// the plane where the third value is 0. The bias shifts the depth only.
std::array<double, 3> gaze2screen::nose_process(const std::array<double, 3>& nose_3d) const {
    return {nose_3d[1], nose_3d[2], nose_3d[0] - distance_bias};
}

std::array<double, 3> gaze2screen::gaze_process(const std::array<double, 3>& gaze_vector) const {
    return {gaze_vector[0], gaze_vector[1], -gaze_vector[2]};
}

std::pair<double, double> gaze2screen::point2screen(const std::array<double, 3>& nose_3d,
                                                    const std::array<double, 3>& gaze_vector) const {
    const auto [x0, y0, z0] = nose_3d;
    const auto [a, b, c] = gaze_vector;
    // A gaze parallel to the screen meets it nowhere: no point, which the callers drop.
    if (c == 0.0) return {std::nan(""), std::nan("")};
    // Solves z0 + t * c = 0; t may be negative. A nose at (0, 0, 50) and a processed gaze of (0.1,
    // 0, 1) give t = -50 and x = -5.
    const double t = (0.0 - z0) / c;
    const double x = x0 + t * a;
    const double y = y0 + t * b;
    // The two halves of the screen were fitted apart; only the right one needed a cross term.
    const double x_corrected = x >= 0 ? x * x_l_coefficient + x_bias
                                      : (x * x_r_coefficient + x_bias) + (x_r_y_coefficient * x) * y;
    // Uses the corrected x, so x has to be computed first; the cross term for x uses the
    // uncorrected y.
    const double y_corrected = y * y_coefficient + (y_x_coefficient * std::abs(x_corrected)) * y;
    return {x_corrected, y_corrected};
}

// Moves the origin from the camera to the screen's left edge and flips both axes, which is why
// positive x is the left half. With screen_w 40, x = 5 becomes 15.
std::pair<double, double> gaze2screen::convert2screen(double x, double y) const {
    return {-x + screen_w / 2.0, (-y - camera_h) + ys_calibrate};
}

// With screen_w 40 and a monitor 1920 pixels wide, 15 becomes pixel 720, which xy2screen_percent
// turns into 0.375. The monitor size cancels out over the two steps, apart from rounding.
std::pair<double, double> gaze2screen::convert2pixel(double xs, double ys) const {
    return {xs / screen_w * monitor_width, ys / screen_h * monitor_height};
}

std::pair<double, double> gaze2screen::xy2screen_percent(double x, double y) const {
    return {x / monitor_width, y / monitor_height};
}

namespace {

// The empty mean that mean_of returns for no samples is refused here, before any component is
// read.
std::array<double, 3> triple(const GazeMean& mean, const char* what) {
    if (mean.size() < 3) throw ValueError(std::string("a ") + what + " needs three components");
    return {mean[0], mean[1], mean[2]};
}

GazeMean mean_of(const std::vector<Landmark>& values) {
    if (values.empty()) return {};
    GazeMean mean(3, 0.0);
    for (const auto& v : values) {
        mean[0] += v.x;
        mean[1] += v.y;
        mean[2] += v.z;
    }
    for (double& m : mean) m /= static_cast<double>(values.size());
    return mean;
}

}  // namespace

// The two means can cover different numbers of positions: five with a gaze, three of them with a
// nose, give a gaze mean over five and a nose mean over three. A nose without a gaze is not
// counted. Either mean may be empty, so callers must test both.
std::pair<GazeMean, GazeMean> denoise_gaze(const std::vector<PositionPtr>& position_list) {
    std::vector<Landmark> my_gaze;
    std::vector<Landmark> my_nose3d;
    for (const auto& position : position_list) {
        if (!position || !position->get_landmark("headBox_br") || !position->get_landmark("headBox_tl")) continue;
        const auto gaze = position->get_landmark("eye_gaze");
        if (!gaze) continue;
        my_gaze.push_back(*gaze);
        if (const auto nose = position->get_landmark("nose3D")) my_nose3d.push_back(*nose);
    }
    return {mean_of(my_gaze), mean_of(my_nose3d)};
}

// Building the mapping on each call lets changed coefficients take effect at once, at the cost of
// reading the configuration each time.
std::pair<double, double> gaze_coordinates(Config& config, const GazeMean& eye_gaze, const GazeMean& nose3d) {
    return gaze2screen(config).get_coor(triple(eye_gaze, "gaze vector"), triple(nose3d, "nose point"));
}

}  // namespace vexmoro
