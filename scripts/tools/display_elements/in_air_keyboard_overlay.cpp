#include "tools/display_elements/in_air_keyboard_overlay.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "common/formatting.hpp"
#include "tools/config.hpp"

namespace vexmoro {

InAirKeyboardElement::InAirKeyboardElement()
    : DisplayElement(),
      font(cv::FONT_HERSHEY_SIMPLEX),
      font_colour(_colour_dict.at("white")),
      font_colour_on_hover(_colour_dict.at("black")),
      key_bg_on_hover(_colour_dict.at("white")),
      key_bg_on_click(_colour_dict.at("green")),
      alpha(Config::getinstance().get_data("events/keyboard/default_transparency").as_float()) {}

void InAirKeyboardElement::update(const ElementArgs& args) {
    args.check("update", {"buttons", "hovered_keys", "clicked_keys"});
    // Convert all three first, so a bad argument stores nothing.
    ButtonMap new_buttons = args.at("buttons").buttons();
    ButtonSet new_hovered = args.at("hovered_keys").button_set();
    ButtonSet new_clicked = args.at("clicked_keys").button_set();
    buttons = std::move(new_buttons);
    hovered_keys = std::move(new_hovered);
    clicked_keys = std::move(new_clicked);
}

void InAirKeyboardElement::update_display(cv::Mat& image) {
    // Where no key is drawn the blend gives the frame back unchanged, so only the part of the frame
    // that the keys and their labels can reach is copied and blended.
    cv::Rect reach = drawing_reach(image.size());
    if (reach.empty()) return;
    cv::Mat part = image(reach);
    // Keys are drawn at their frame positions into a frame-sized buffer of which only `reach` holds
    // the frame's pixels; nothing is drawn, and nothing is read, outside it.
    _overlay.create(image.size(), image.type());
    part.copyTo(_overlay(reach));
    draw_buttons(_overlay);
    cv::addWeighted(_overlay(reach), alpha, part, 1 - alpha, 0, part);
}

cv::Rect InAirKeyboardElement::drawing_reach(const cv::Size& frame) const {
    // Edges are summed in 64 bits: each position, size and margin fits in an int, their sums need not.
    constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
    int64_t left = kNone, top = kNone, right = -kNone, bottom = -kNone;
    auto cover = [&](int64_t l, int64_t t, int64_t r, int64_t b) {
        if (r <= l || b <= t) return;
        left = std::min(left, l);
        top = std::min(top, t);
        right = std::max(right, r);
        bottom = std::max(bottom, b);
    };
    for (const auto& [name, button] : buttons) {
        if (!button) continue;
        auto [x, y] = button->get_position();
        auto [w, h] = button->get_size();
        // Room for stroke ends around the label, in pixels: a font size from the data folder that
        // gives no pixel count (not finite, or beyond any screen) is a ValueError here, before
        // anything is drawn with it.
        const int margin = float_to_int(font_weight + 2 + std::ceil(std::abs(button->font_size) * 10));
        int baseline = 0;
        cv::Size label = cv::getTextSize(button->text, font, button->font_size, font_weight, &baseline);
        // The key's rectangle (both corners included) and its label.
        cover(std::min<int64_t>(x, int64_t{x} + w), std::min<int64_t>(y, int64_t{y} + h),
              std::max<int64_t>(x, int64_t{x} + w) + 1, std::max<int64_t>(y, int64_t{y} + h) + 1);
        const int64_t lx = int64_t{x} + static_cast<int>(w * 0.1), ly = int64_t{y} + static_cast<int>(h * 0.6);
        cover(lx - margin, ly - label.height - margin, lx + label.width + margin, ly + baseline + margin);
    }
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, frame.width);
    bottom = std::min<int64_t>(bottom, frame.height);
    if (right <= left || bottom <= top) return {};
    return cv::Rect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                    static_cast<int>(bottom - top));
}

void InAirKeyboardElement::draw_buttons(cv::Mat& overlay) {
    for (const auto& [name, button] : buttons) {
        if (!button) continue;
        auto [x, y] = button->get_position();
        auto [w, h] = button->get_size();
        const cv::Scalar own_bg(button->bg_colour[0], button->bg_colour[1], button->bg_colour[2]);
        if (hovered_keys.count(button)) {
            draw_button(overlay, x, y, w, h, button->font_size, key_bg_on_hover, button->text, font_colour_on_hover);
            if (clicked_keys.count(button))
                draw_button(overlay, x, y, w, h, button->font_size, key_bg_on_click, button->text, font_colour);
        } else {
            draw_button(overlay, x, y, w, h, button->font_size, own_bg, button->text, font_colour);
        }
    }
}

void InAirKeyboardElement::draw_button(cv::Mat& overlay, int x, int y, int w, int h, double text_size,
                                       const cv::Scalar& bg_colour, const std::string& text,
                                       const cv::Scalar& text_colour) {
    int text_offset_x = static_cast<int>(w * 0.1);
    int text_offset_y = static_cast<int>(h * 0.6);
    cv::rectangle(overlay, cv::Point(x, y), cv::Point(x + w, y + h), bg_colour, cv::FILLED);
    display::put_solid_text(overlay, text, cv::Point(x + text_offset_x, y + text_offset_y), font, text_size,
                            text_colour, font_weight);
}

}  // namespace vexmoro
