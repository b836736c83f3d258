#pragma once
// The in-air keyboard drawn over the frame, blended so the camera image shows through the keys;
// hovered and clicked keys get their own looks.
#include <string>

#include "tools/display_element.hpp"

namespace vexmoro {

class InAirKeyboardElement : public DisplayElement {
public:
    InAirKeyboardElement();
    void update(const ElementArgs& args) override;  // buttons, hovered_keys, clicked_keys
    void update_display(cv::Mat& image) override;
    void draw_buttons(cv::Mat& overlay);
    // The part of the frame the keys can touch.
    cv::Rect drawing_reach(const cv::Size& frame) const;
    void draw_button(cv::Mat& overlay, int x, int y, int w, int h, double text_size, const cv::Scalar& bg_colour,
                     const std::string& text, const cv::Scalar& text_colour);

    ButtonMap buttons;
    ButtonSet hovered_keys;
    ButtonSet clicked_keys;
    int font;
    int font_weight = 2;
    cv::Scalar font_colour;
    cv::Scalar font_colour_on_hover;
    cv::Scalar key_bg_on_hover;
    cv::Scalar key_bg_on_click;
    double alpha;

private:
    cv::Mat _overlay;  // reused between frames
};

}  // namespace vexmoro
