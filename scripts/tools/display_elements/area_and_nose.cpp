/*
 * Turns fractions of the frame into the boxes, marker and notice drawn on the preview. The area
 * element works out its pixel corners in update and merely draws them later, while the nose box
 * keeps its centre and size as fractions until update_display. Both scale by the height and width
 * given at construction, not by the image they draw on, so these must match the frame.
 * whole_number reads the configured shift of the area for shooter modes.
 */
#include "tools/display_elements/area_and_nose.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <charconv>

#include <opencv2/imgproc.hpp>

#include "common/errors.hpp"
#include "common/formatting.hpp"
#include "tools/config.hpp"

namespace vexmoro {

using display::component;
using display::trunc_px;

namespace {

// Whole number of a configured offset; nullopt for text that holds no whole number.
std::optional<long long> whole_number(const Value& v) {
    if (v.is_bool()) return v.as_bool() ? 1 : 0;
    if (v.is_int()) return v.as_int();
    if (v.is_float()) return float_to_int64(v.as_float());
    if (v.is_text()) {
        // " -150 " is trimmed to "-150", loses its sign, is read as 150 and returned as -150.
        // "12.5", "1 2" and blank text give nullopt.
        std::string s = v.as_text();
        std::size_t b = 0, e = s.size();
        while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
        while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
        s = s.substr(b, e - b);
        // One optional sign, then decimal digits only.
        bool negative = !s.empty() && s[0] == '-';
        if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.erase(0, 1);
        if (s.empty() || !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }))
            return std::nullopt;
        long long n = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        // Digits too many for a long long end here as an out-of-range error and count as no
        // number. As n is never negative, the negation below cannot overflow.
        if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
        return negative ? -n : n;
    }
    // Other kinds, none included, throw instead of giving nullopt, so only text can lead the
    // caller to its default offsets.
    throw TypeError(std::string("int() argument must be a string, a bytes-like object or a real number, not '") +
                    v.type_name() + "'");
}

}  // namespace

AreaOfInterestElement::AreaOfInterestElement(int height, int width) : _height(height), _width(width) {}

void AreaOfInterestElement::update(const ElementArgs& args) {
    args.check("update", {}, {"width_spacing", "height_spacing", "shooter", "left_handed"});
    Value width_spacing = args.get("width_spacing");
    Value height_spacing = args.get("height_spacing");
    // Both corners are cleared together, which is what update_display tests to draw nothing.
    if (width_spacing.is_none() && height_spacing.is_none()) {
        _aoi_start.reset();
        _aoi_end.reset();
        return;
    }
    // A single spacing is never sent; the missing one then spans the whole frame.
    double ws = width_spacing.is_none() ? 1.0 : width_spacing.as_float();
    double hs = height_spacing.is_none() ? 1.0 : height_spacing.as_float();
    // A spacing is the share of the frame the area covers, centred: width 640 with spacing 0.5
    // leaves a margin of 640 * 0.5 * 0.5 = 160, so the area runs from x = 160 to 480 before any
    // shift.
    double height_from_origin = _height * (1 - hs) * 0.5;
    double width_from_origin = _width * (1 - ws) * 0.5;

    // Where the current mode steers, as its updater says at each showing update: a shooter mode
    // shifts the area, by its handedness when no offset is configured.
    const bool shooter = args.get("shooter").truthy();
    const bool left_handed = args.get("left_handed").truthy();
    int x = 0, y = 0;
    if (shooter) {
        auto& config = Config::getinstance();
        auto cx = whole_number(config.get_data("events/fps_mode_keys/aoi_coordinates/x"));
        std::optional<long long> cy;
        if (cx) cy = whole_number(config.get_data("events/fps_mode_keys/aoi_coordinates/y"));
        // The configured pair is used whole or not at all: if either is not a number, both
        // defaults apply, so a configured x never meets a default y.
        if (cx && cy) {
            x = float_to_int(static_cast<double>(*cx));
            y = float_to_int(static_cast<double>(*cy));
        } else {
            // Image y grows downwards, so -100 moves the area up; the left-handed default goes
            // left and the other right.
            x = left_handed ? -150 : 150;
            y = -100;
        }
    }
    // Each corner is truncated before the whole-pixel shift is added, so shifting moves the area
    // without changing its size.
    _aoi_start = cv::Point(trunc_px(width_from_origin) + x, trunc_px(height_from_origin) + y);
    _aoi_end = cv::Point(trunc_px(_width - width_from_origin) + x, trunc_px(_height - height_from_origin) + y);
}

void AreaOfInterestElement::update_display(cv::Mat& image) {
    if (!_aoi_start || !_aoi_end) return;
    cv::rectangle(image, *_aoi_start, *_aoi_end, _colour_dict.at("blue"), 1);
}

NoseBoxElement::NoseBoxElement(int height, int width) : _height(height), _width(width) {}

void NoseBoxElement::update(const ElementArgs& args) {
    // All three names must be present, though their values may be none.
    args.check("update", {"nose_box_size", "nose_point", "nose_box_centre"});
    Value nose_point = args.get("nose_point");
    // A none point keeps the last marker position, whereas size and centre below are overwritten
    // even by none.
    if (!nose_point.is_none())
        _nose_point = cv::Point(trunc_px(component(nose_point, 0) * _width),
                                trunc_px(component(nose_point, 1) * _height));
    _nose_box_size = args.get("nose_box_size");
    nose_box_centre = args.get("nose_box_centre");
}

void NoseBoxElement::update_display(cv::Mat& image) {
    // Without a centre the nose marker is hidden too, even if a point is still stored.
    if (nose_box_centre.is_none()) return;
    double cx = component(nose_box_centre, 0), cy = component(nose_box_centre, 1);
    // A centre sent without a size is never sent; it shows as a point-sized box.
    double size = _nose_box_size.is_none() ? 0.0 : _nose_box_size.as_float();
    // The size is half a side, as a fraction of each dimension: with width 640, centre 0.5 and
    // size 0.125 the box runs from 640 * 0.375 = 240 to 240 + 0.25 * 640 = 400. On a frame that is
    // not square the box is not square either.
    double height_from_origin = _height * (cy - size);
    double width_from_origin = _width * (cx - size);
    _nose_box_start = cv::Point(trunc_px(width_from_origin), trunc_px(height_from_origin));
    _nose_box_end = cv::Point(trunc_px(width_from_origin + (2 * size) * _width),
                              trunc_px(height_from_origin + (2 * size) * _height));
    cv::rectangle(image, *_nose_box_start, *_nose_box_end, _colour_dict.at("blue"), 2);
    if (_nose_point) {
        cv::Point centre(trunc_px(_width * cx), trunc_px(_height * cy));
        // The line goes first so that the filled dot covers its end.
        cv::line(image, centre, *_nose_point, _colour_dict.at("green"), 1);
        cv::circle(image, *_nose_point, 5, _colour_dict.at("red"), -1);
    }
}

void NoseBoundElement::update(const ElementArgs& args) {
    args.check("update", {"direction"});
    direction = args.get("direction").as_text();
}

void NoseBoundElement::update_display(cv::Mat& image) {
    // This is the text "none", the starting state, not an empty Value. Text other than "none",
    // "left" and "right" shows the notice for both ranges.
    if (direction == "none") return;
    if (direction == "left" || direction == "right")
        presented_text = direction + " range is calibrated";
    else
        presented_text = "Both ranges calibrated";
    cv::putText(image, presented_text, {10, 440}, cv::FONT_HERSHEY_SIMPLEX, 0.7, _colour_dict.at("white"), 1,
                cv::LINE_AA);
}

}  // namespace vexmoro
