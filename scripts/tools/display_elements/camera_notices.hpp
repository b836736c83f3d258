#pragma once
// Notices the view keeps up to date by itself: the camera-switch notice, the help hint of the
// first seconds and the low-light warning.
#include <functional>
#include <optional>
#include <string>

#include "tools/display_element.hpp"

namespace vexmoro {

class ChangeCameraElement : public DisplayElement {
public:
    void update(const ElementArgs& args) override;  // display, index
    void update_display(cv::Mat& image) override;
    // White text with a thin black rim.
    void draw_outlined_text(cv::Mat& image, const std::string& text, cv::Point text_pos, double size);

    Value _display = false;
    std::optional<std::string> _current_camera;
};

class HelpMessageElement : public DisplayElement {
public:
    HelpMessageElement();
    void update(const ElementArgs& args) override;
    void update_display(cv::Mat& image) override;

    // Seconds on a monotonic clock; replaceable in tests.
    std::function<double()> _clock;
    double _start_time;
    bool _show = true;
};

class LowLightIndicatorElement : public DisplayElement {
public:
    LowLightIndicatorElement();
    void update(const ElementArgs& args) override;
    void update_display(cv::Mat& image) override;
    // Repeats the last camera image's warning, if it had one: a frame of the camera's own making
    // says nothing about the light.
    void update_display_without_camera(cv::Mat& image) override;

    Value _check_low_light;
    Value _min_brightness;

private:
    void draw_warning(cv::Mat& image) const;
    bool _dark = false;  // the last camera image measured was too dark
};

}  // namespace vexmoro
