/*
 * Builds a three-line notice from the names of missing modules and draws it in white over a
 * darkened band. update() words the lines once and update_display() reuses them on each frame, so
 * an empty list of lines means there is nothing to show.
 */
#include "tools/display_elements/mode_notices.hpp"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace vexmoro {

namespace {

constexpr int kTextX = 30;
constexpr int kFirstBaseline = 145;  // below the camera notices' lines, above the low-light warning
constexpr int kLineStep = 28;
constexpr double kScale = 0.7;
constexpr double kShade = 0.25;  // how much of the picture shows through the band

}  // namespace

std::vector<std::string> ModeNoticeElement::lines(const std::vector<std::string>& modules_missing) {
    if (modules_missing.empty()) return {};
    std::string modules;
    // Testing for the first name before the last keeps a single name free of "and"; three names
    // read "a, b and c".
    for (std::size_t i = 0; i < modules_missing.size(); ++i)
        modules += (i == 0 ? "" : i + 1 == modules_missing.size() ? " and " : ", ") + modules_missing[i];
    return {"This mode cannot work here:",
            "the " + modules + (modules_missing.size() > 1 ? " modules' files are missing." : " module's files are missing."),
            "The console lists them and where they go."};
}

void ModeNoticeElement::update(const ElementArgs& args) {
    args.check("update", {"modules_missing"});
    const Value modules = args.get("modules_missing");
    std::vector<std::string> names;
    // None leaves the names empty, which clears an earlier notice.
    if (!modules.is_none())
        for (const Value& name : modules.as_list()) names.push_back(name.as_text());
    _lines = lines(names);
}

void ModeNoticeElement::update_display(cv::Mat& image) {
    if (_lines.empty()) return;
    const int top = kFirstBaseline - kLineStep;
    // Three lines give a band from row 117 to 145 + 56 + 14 = 215. The early return above keeps
    // size() - 1 from wrapping round.
    const int bottom = kFirstBaseline + kLineStep * static_cast<int>(_lines.size() - 1) + kLineStep / 2;
    // Clipping to the frame keeps the view below within bounds; a frame too short to reach the
    // band gets no notice.
    const cv::Rect band = cv::Rect(0, top, image.cols, bottom - top) & cv::Rect(0, 0, image.cols, image.rows);
    if (band.empty()) return;
    cv::Mat area = image(band);
    // The view shares the frame's pixels, so this darkens the picture itself, 200 becoming 50. It
    // must come before the text, which would otherwise be dimmed too.
    area *= kShade;
    int y = kFirstBaseline;
    for (const auto& line : _lines) {
        cv::putText(image, line, {kTextX, y}, _font, kScale, cv::Scalar(255, 255, 255), 2, cv::LINE_AA);
        y += kLineStep;
    }
}

}  // namespace vexmoro
