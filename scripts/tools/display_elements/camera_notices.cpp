/*
 * Draws three notices, each shown or hidden by state its element holds. The camera-switch notice
 * gets that state through update, the help hint needs update calls only to notice that its time is
 * up, and the low-light warning ignores update and measures the image as it draws. It keeps the
 * verdict for frames drawn through update_display_without_camera. Its two settings are read from
 * Config once, when the element is made.
 */
#include "tools/display_elements/camera_notices.hpp"

#include <opencv2/imgproc.hpp>

#include "common/clock.hpp"
#include "tools/config.hpp"

namespace vexmoro {

void ChangeCameraElement::update(const ElementArgs& args) {
    args.check("update", {"display", "index"});
    Value display = args.get("display");
    Value index = args.get("index");
    // Both names must be given, but none leaves the stored value as it is, so either can change
    // alone.
    if (!display.is_none()) _display = display;
    if (!index.is_none()) _current_camera = index.str();
}

void ChangeCameraElement::draw_outlined_text(cv::Mat& image, const std::string& text, cv::Point text_pos,
                                             double size) {
    // The wider black text goes first; in the other order it would cover the white.
    cv::putText(image, text, text_pos, cv::FONT_HERSHEY_SIMPLEX, size, cv::Scalar(0, 0, 0), 2, cv::LINE_AA);
    cv::putText(image, text, text_pos, cv::FONT_HERSHEY_SIMPLEX, size, cv::Scalar(255, 255, 255), 1, cv::LINE_AA);
}

void ChangeCameraElement::update_display(cv::Mat& image) {
    // Even when switched on, the notice waits until an index has been sent once.
    if (!_display.truthy() || !_current_camera) return;
    draw_outlined_text(image, "Camera Switch Mode On", {30, 375}, 1);
    draw_outlined_text(image, "Current Camera: " + *_current_camera, {30, 400}, 0.8);
}

// Members are initialised in the order the class declares them, so _clock must stay declared
// before _start_time, which calls it.
HelpMessageElement::HelpMessageElement() : _clock(perf_counter), _start_time(_clock()) {}

void HelpMessageElement::update(const ElementArgs& args) {
    args.check("update", {});
    if (!_show) return;
    // Nothing here sets _show again, so the hint goes for good. Only update checks the time:
    // without it the hint would stay on screen.
    if (_clock() - _start_time > 10) _show = false;
}

void HelpMessageElement::update_display(cv::Mat& image) {
    if (!_show) return;
    cv::putText(image, "Press ? for help", {450, 25}, cv::FONT_HERSHEY_SIMPLEX, 0.7, cv::Scalar(0, 0, 0), 3,
                cv::LINE_AA);
    cv::putText(image, "Press ? for help", {450, 25}, cv::FONT_HERSHEY_SIMPLEX, 0.7, cv::Scalar(255, 255, 255), 1,
                cv::LINE_AA);
}

LowLightIndicatorElement::LowLightIndicatorElement()
    : _check_low_light(Config::getinstance().get_data("general/view/low_light_indicator_on")),
      _min_brightness(Config::getinstance().get_data("general/view/brightness_threshold")) {}

void LowLightIndicatorElement::update(const ElementArgs& args) { args.check("update", {}); }

void LowLightIndicatorElement::update_display(cv::Mat& image) {
    if (!_check_low_light.truthy()) return;
    cv::Mat grey;
    // The frame is stored blue first; the grey weights are taken in red-first order on purpose,
    // so blue counts most, as the warning has always measured it.
    cv::cvtColor(image, grey, cv::COLOR_RGB2GRAY);
    // Measured before the warning is drawn, so its own white text does not count; whatever was
    // already drawn on the image does.
    double brightness = cv::mean(grey)[0];
    _dark = brightness < _min_brightness.as_float();
    if (_dark) draw_warning(image);
}

void LowLightIndicatorElement::update_display_without_camera(cv::Mat& image) {
    // Leaves _dark untouched; it is false until a first image has been measured.
    if (_check_low_light.truthy() && _dark) draw_warning(image);
}

void LowLightIndicatorElement::draw_warning(cv::Mat& image) const {
    cv::putText(image, "Your camera may be disconnected", {160, 230}, cv::FONT_HERSHEY_SIMPLEX, 0.6,
                cv::Scalar(255, 255, 255), 1, cv::LINE_AA);
    cv::putText(image, "Or there is not enough light in the room", {130, 255}, cv::FONT_HERSHEY_SIMPLEX, 0.6,
                cv::Scalar(255, 255, 255), 1, cv::LINE_AA);
}

}  // namespace vexmoro
