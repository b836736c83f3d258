#pragma once
// What the pointer features show: the area of interest mapped onto the monitor, the nose box with
// its nose marker, and the notice of which nose-box bounds are calibrated.
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "tools/display_element.hpp"

namespace vexmoro {

class AreaOfInterestElement : public DisplayElement {
public:
    AreaOfInterestElement(int height, int width);
    // width_spacing, height_spacing; shooter, left_handed: the traits of the current mode (all
    // optional; no spacing hides the area).
    void update(const ElementArgs& args) override;
    void update_display(cv::Mat& image) override;

    std::optional<cv::Point> _aoi_start;
    std::optional<cv::Point> _aoi_end;
    int _height;
    int _width;
};

class NoseBoxElement : public DisplayElement {
public:
    NoseBoxElement(int height, int width);
    void update(const ElementArgs& args) override;  // nose_box_size, nose_point, nose_box_centre
    void update_display(cv::Mat& image) override;

    std::optional<cv::Point> _nose_box_start;
    std::optional<cv::Point> _nose_box_end;
    int _height;
    int _width;
    std::optional<cv::Point> _nose_point;
    Value _nose_box_size;
    Value nose_box_centre;
};

class NoseBoundElement : public DisplayElement {
public:
    void update(const ElementArgs& args) override;  // direction
    void update_display(cv::Mat& image) override;

    std::string direction = "none";
    std::string presented_text;
};

}  // namespace vexmoro
