#include "tools/display_elements/status_labels.hpp"

#include <algorithm>
#include <iostream>

#include <opencv2/imgproc.hpp>

namespace vexmoro {

namespace {
void label(cv::Mat& image, const std::string& text, cv::Point origin, double scale, const cv::Scalar& colour) {
    cv::putText(image, text, origin, cv::FONT_HERSHEY_SIMPLEX, scale, colour, 1, cv::LINE_AA);
}
}  // namespace

void ActiveModeNameElement::update(const ElementArgs& args) {
    args.check("update", {"name"}, {"far"});
    Value name = args.get("name");
    if (!name.is_none()) _active_mode_text = name.as_text();
    _far = args.get("far").truthy();
}

namespace {

constexpr int kModeLabelX = 10;
constexpr int kModeLabelBaseline = 30;
constexpr int kHelpNoticeX = 450;  // where "Press ? for help" begins
constexpr double kModeLabelScale = 0.7;
constexpr double kOneLineScale = 0.45;  // below this, two larger lines read better than one
constexpr double kSmallestReadableScale = 0.4;
constexpr double kScaleStep = 0.01;
constexpr int kOutlineThickness = 3;  // one less below this scale, where a thick one fills the letters
constexpr double kThickOutlineScale = 0.55;
constexpr int kLineGap = 4;
const char* const kCut = "...";
// From afar: above the counters' 0.8 with their stroke of 2, and never smaller than them. The
// baseline sits higher, so the letters that reach below it stay clear of the first counter.
constexpr double kFarScale = 1.0;
constexpr double kFarSmallestScale = 0.8;
constexpr int kFarStroke = 2;
constexpr int kFarOutlineThickness = 4;
constexpr int kFarBaseline = 25;
constexpr int kStampValuesPerFrame = 8;  // a frame's share of learning the label: 8 more draws

int text_width(const std::string& text, double scale, int thickness = kOutlineThickness) {
    int baseline = 0;
    return cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, thickness, &baseline).width;
}

// The longest start of `text` that ends at a word and fits, and the rest; the whole first word
// when not even that fits.
std::pair<std::string, std::string> break_line(const std::string& text, double scale, int width) {
    std::size_t end = text.find(' ');
    if (end == std::string::npos) return {text, ""};
    for (;;) {
        const std::size_t next = text.find(' ', end + 1);
        if (text_width(text.substr(0, next), scale) > width) break;
        if (next == std::string::npos) return {text, ""};
        end = next;
    }
    return {text.substr(0, end), text.substr(end + 1)};
}

// The text cut after a word (or within a first word too long) so that it and the mark fit.
std::string cut_to_fit(std::string text, double scale, int width, int thickness = kOutlineThickness) {
    while (!text.empty() && text_width(text + kCut, scale, thickness) > width) {
        const std::size_t space = text.find_last_of(' ');
        text.erase(space == std::string::npos || space == 0 ? text.size() - 1 : space);
        while (!text.empty() && (text.back() == ' ' || text.back() == ',' || text.back() == ':')) text.pop_back();
    }
    return text + kCut;
}

// One line from afar: the largest size that fits, down to the smallest, then cut after a word.
ActiveModeNameElement::Fitted fit_far(const std::string& text, int width) {
    for (double scale = kFarScale; scale >= kFarSmallestScale - 1e-9; scale -= kScaleStep) {
        if (text_width(text, scale, kFarOutlineThickness) <= width) return {{text}, scale};
    }
    return {{cut_to_fit(text, kFarSmallestScale, width, kFarOutlineThickness)}, kFarSmallestScale};
}

}  // namespace

ActiveModeNameElement::Fitted ActiveModeNameElement::fit(const std::string& text, int width, bool far) {
    if (far) return fit_far(text, width);
    const int full = text_width(text, kModeLabelScale);
    if (full <= width) return {{text}, kModeLabelScale};
    // Text widths grow almost in proportion to the scale; the steps down absorb the rounding.
    for (double scale = kModeLabelScale * width / full; scale >= kOneLineScale; scale -= kScaleStep) {
        if (text_width(text, scale) <= width) return {{text}, scale};
    }
    for (double scale = kOneLineScale; scale >= kSmallestReadableScale - 1e-9; scale -= kScaleStep) {
        auto [first, rest] = break_line(text, scale, width);
        if (text_width(first, scale) > width || text_width(rest, scale) > width) continue;
        if (rest.empty()) return {{first}, scale};
        return {{first, rest}, scale};
    }
    auto [first, rest] = break_line(text, kSmallestReadableScale, width);
    if (text_width(first, kSmallestReadableScale) > width) return {{cut_to_fit(text, kSmallestReadableScale, width)},
                                                                    kSmallestReadableScale};
    return {{first, cut_to_fit(rest, kSmallestReadableScale, width)}, kSmallestReadableScale};
}

void ActiveModeNameElement::update_display(cv::Mat& image) {
    if (!_active_mode_text || _active_mode_text->empty()) return;
    const int width = std::min(kHelpNoticeX, image.cols) - 2 * kModeLabelX;
    if (*_active_mode_text != _fitted_for || width != _fitted_width || _far != _fitted_far) {
        _fitted = fit(*_active_mode_text, width, _far);
        _fitted_for = *_active_mode_text;
        _fitted_width = width;
        _fitted_far = _far;
        _stamp.reset();
        _learning = false;
    }
    // The outlined text costs about a millisecond a frame to draw; learnt over the frames after
    // the first (which shows at once), while it is still drawn, it is then stamped.
    if (_learning && image.type() == CV_8UC3 &&
        _stamp.learn(image.size(), [this](cv::Mat& m) { draw(m); }, kStampValuesPerFrame)) {
        _stamp.apply(image);
        return;
    }
    draw(image);
    _learning = true;
}

void ActiveModeNameElement::draw(cv::Mat& image) const {
    int baseline = 0;
    const int height = cv::getTextSize("Ag", cv::FONT_HERSHEY_SIMPLEX, _fitted.scale, 1, &baseline).height;
    const int stroke = _far ? kFarStroke : 1;
    const int outline = _far ? kFarOutlineThickness
                             : (_fitted.scale >= kThickOutlineScale ? kOutlineThickness : kOutlineThickness - 1);
    // The last line sits on the label's baseline, the one before above it.
    int y = (_far ? kFarBaseline : kModeLabelBaseline) - static_cast<int>(_fitted.lines.size() - 1) * (height + kLineGap);
    for (const auto& line : _fitted.lines) {
        const cv::Point origin(kModeLabelX, y);
        cv::putText(image, line, origin, cv::FONT_HERSHEY_SIMPLEX, _fitted.scale, cv::Scalar(0, 0, 0), outline,
                    cv::LINE_AA);
        cv::putText(image, line, origin, cv::FONT_HERSHEY_SIMPLEX, _fitted.scale, cv::Scalar(255, 255, 255), stroke,
                    cv::LINE_AA);
        y += height + kLineGap;
    }
}

void DrawFPSElement::update(const ElementArgs& args) {
    args.check("update", {"fps"});
    Value fps = args.get("fps");
    if (!fps.is_none()) _fps = fps.as_text();
}

void DrawFPSElement::update_display(cv::Mat& image) {
    if (_fps) label(image, *_fps, {590, 455}, 0.7, cv::Scalar(0, 0, 0));
}

void TranscribeModeElement::update(const ElementArgs& args) {
    args.check("update", {"transcribing"});
    _transcribing = args.get("transcribing").truthy();
}

void TranscribeModeElement::update_display(cv::Mat& image) {
    if (_transcribing) label(image, "Transcribe mode on", {10, 440}, 0.7, _colour_dict.at("red"));
}

void CorrectionModeElement::update(const ElementArgs& args) {
    args.check("update", {"correction_mode", "transcriber_required"});
    _correction_mode = args.get("correction_mode").truthy();
    _transcriber_required = args.get("transcriber_required").truthy();
}

void CorrectionModeElement::update_display(cv::Mat& image) {
    if (_correction_mode) label(image, "Correction mode on", {453, 440}, 0.5, _colour_dict.at("blue"));
    if (_transcriber_required)
        label(image, "Please first activate Transcribe mode", {335, 440}, 0.5, _colour_dict.at("blue"));
}

void SpeakerIdElement::update(const ElementArgs& args) {
    args.check("update", {"speaker_identification"});
    Value value = args.get("speaker_identification");
    std::cout << "speakerID_element:  " << value.str() << std::endl;
    _speaker_id = value.truthy();
}

void SpeakerIdElement::update_display(cv::Mat& image) {
    if (_speaker_id) label(image, "Speaker Identification on", {440, 45}, 0.5, _colour_dict.at("orange"));
}

void SpeakerLockedElement::update(const ElementArgs& args) {
    args.check("update", {"speaker_locked"});
    _speaker_locked = args.get("speaker_locked").truthy();
}

void SpeakerLockedElement::update_display(cv::Mat& image) {
    if (_speaker_locked) label(image, "Speaker Locked", {480, 45}, 0.5, _colour_dict.at("orange"));
}

}  // namespace vexmoro
