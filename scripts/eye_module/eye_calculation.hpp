#pragma once
// Where a person looks on the screen: the line of sight from the 3D nose point along the gaze
// direction meets the camera's plane (taken as the screen's), is corrected with the configured
// coefficients and placed on the primary screen as fractions of its width and height.
#include <array>
#include <utility>
#include <vector>

#include "core/position.hpp"

namespace vexmoro {

class Config;

class gaze2screen {
public:
    // Reads the eleven "modules/eye/" values (KeyError "JSON path does not exist" when one is
    // missing) and the primary screen's size in pixels.
    explicit gaze2screen(Config& config);

    // Screen fractions (x to the right, y downward, 0.5 the middle; not clamped) of the point seen
    // along `gaze_vector` from `nose_3d` (depth, horizontal, vertical; centimetres). A gaze parallel
    // to the screen meets it nowhere: NaN for both.
    std::pair<double, double> get_coor(const std::array<double, 3>& gaze_vector, const std::array<double, 3>& nose_3d) const;

    std::array<double, 3> nose_process(const std::array<double, 3>& nose_3d) const;
    std::array<double, 3> gaze_process(const std::array<double, 3>& gaze_vector) const;
    std::pair<double, double> point2screen(const std::array<double, 3>& nose_3d, const std::array<double, 3>& gaze_vector) const;
    std::pair<double, double> convert2screen(double x, double y) const;
    std::pair<double, double> convert2pixel(double xs, double ys) const;
    std::pair<double, double> xy2screen_percent(double x, double y) const;

    double screen_h, screen_w, camera_h;
    double monitor_width, monitor_height;
    double distance_bias, ys_calibrate, y_coefficient, y_x_coefficient;
    double x_l_coefficient, x_r_coefficient, x_bias, x_r_y_coefficient;
};

// A mean of three components, or empty when taken over nothing.
using GazeMean = std::vector<double>;

// (gaze mean, nose mean) of the eye positions that carry a face box; a position adds to the nose
// mean only when it has a nose point.
std::pair<GazeMean, GazeMean> denoise_gaze(const std::vector<PositionPtr>& position_list);

// Screen fractions of the averaged gaze through a mapping built now from the configuration;
// ValueError for a mean without three components.
std::pair<double, double> gaze_coordinates(Config& config, const GazeMean& eye_gaze, const GazeMean& nose3d);

}  // namespace vexmoro
