/*
 * Turns the latest face-tracking values into OpenCV shapes drawn straight onto the frame. In each
 * element, update() replaces the stored values and update_display() draws from them, but only when
 * both box corners are set. Points given as fractions are scaled by the box's width and height and
 * shifted by its top-left corner, so they follow the face as it moves. Arrow and axis lengths come
 * from the box width, so they grow as the face nears the camera.
 */
#include "tools/display_elements/face_overlays.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include "common/errors.hpp"

namespace vexmoro {

using display::component;
using display::trunc_px;

namespace {
double x_of(const Value& v) { return component(v, 0); }
double y_of(const Value& v) { return component(v, 1); }

// Lines of a text, breaking where Python's splitlines() would for ASCII text.
std::vector<std::string> split_lines(const std::string& text) {
    // A "\r\n" pair counts as one break, so "a\r\nb" gives two lines with no empty one between.
    // Text after the last break is kept only if there is some, so a closing break adds no empty
    // line.
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1c' || c == '\x1d' || c == '\x1e') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}
}  // namespace

void FaceBoxElement::update(const ElementArgs& args) {
    args.check("update", {}, {"tl", "br"});
    _startPos = args.get("tl");
    _endPos = args.get("br");
}

// A box needs both corners; with either one none, the frame stays as it was.
void FaceBoxElement::update_display(cv::Mat& image) {
    if (!_startPos.is_none() && !_endPos.is_none()) drawBox(image);
}

cv::Mat& FaceBoxElement::drawBox(cv::Mat& image) {
    cv::rectangle(image, cv::Point(trunc_px(x_of(_startPos)), trunc_px(y_of(_startPos))),
                  cv::Point(trunc_px(x_of(_endPos)), trunc_px(y_of(_endPos))), _colour_dict.at("green"), 2);
    return image;
}

void FaceLandMarkElement::update(const ElementArgs& args) {
    args.check("update", {}, {"landmarks", "headTl", "headBr"});
    _headTl = args.get("headTl");
    _headBr = args.get("headBr");
    // Leaving out the landmarks empties the list, so dots from an earlier update are not drawn in
    // a new box.
    _landMarks = args.contains("landmarks") ? args.get("landmarks") : Value::tuple();
}

void FaceLandMarkElement::update_display(cv::Mat& image) {
    if (!_headTl.is_none() && !_headBr.is_none()) drawLandMarks(image);
}

cv::Mat& FaceLandMarkElement::drawLandMarks(cv::Mat& frame) {
    for (const Value& point : _landMarks.as_list()) {
        double width = x_of(_headBr) - x_of(_headTl);
        double height = y_of(_headBr) - y_of(_headTl);
        // With corners (100, 50) and (300, 250), the point (0.5, 0.25) lands at x = 100 + 200 *
        // 0.5 = 200 and y = 50 + 200 * 0.25 = 100.
        double x = x_of(_headTl) + width * x_of(point);
        double y = y_of(_headTl) + height * y_of(point);
        cv::circle(frame, cv::Point(trunc_px(x), trunc_px(y)), 2, cv::Scalar(255, 255, 0), 4);
    }
    return frame;
}

void EyeGazeElement::update(const ElementArgs& args) {
    args.check("update", {}, {"headTl", "headBr", "landmarks", "gaze"});
    _headTl = args.get("headTl");
    _headBr = args.get("headBr");
    _gaze = args.get("gaze");
    // An empty tuple stands in for absent landmarks; drawGaze then finds fewer than four points
    // and draws no arrows.
    _landmarks = args.contains("landmarks") ? args.get("landmarks") : Value::tuple();
}

void EyeGazeElement::update_display(cv::Mat& image) {
    if (!_headTl.is_none() && !_headBr.is_none()) drawGaze(image);
}

cv::Mat& EyeGazeElement::drawGaze(cv::Mat& frame) {
    // Without the four eye points or a gaze vector there is nothing to point with.
    if (!_landmarks.is_sequence() || _landmarks.size() < 4 || !_gaze.is_sequence() || _gaze.size() < 2)
        return frame;
    double box_w = x_of(_headBr) - x_of(_headTl);
    double box_h = y_of(_headBr) - y_of(_headTl);
    double px[4], py[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const Value& p = _landmarks[i];
        px[i] = x_of(p) * box_w + x_of(_headTl);
        py[i] = y_of(p) * box_h + y_of(_headTl);
    }
    // Each arrow starts midway between two eye points: the first two landmarks give one eye, the
    // next two the other, so their order matters.
    cv::Point left(trunc_px((px[0] + px[1]) / 2), trunc_px((py[0] + py[1]) / 2));
    cv::Point right(trunc_px((px[2] + px[3]) / 2), trunc_px((py[2] + py[3]) / 2));
    double arrow_length = 0.4 * box_w;
    // Image rows grow downwards, so the vertical part is negated and a positive gaze y points up.
    // In a box 200 wide the length is 80, and a gaze of (0.5, 0.25) moves the tip 40 right and 20
    // up. Both eyes share this offset.
    cv::Point offset(trunc_px(x_of(_gaze) * arrow_length), trunc_px(-y_of(_gaze) * arrow_length));
    cv::arrowedLine(frame, left, left + offset, cv::Scalar(0, 255, 0), 3);
    cv::arrowedLine(frame, right, right + offset, cv::Scalar(0, 255, 0), 3);
    return frame;
}

void HeadPosElement::update(const ElementArgs& args) {
    args.check("update", {}, {"headInfo", "headTl", "headBr"});
    _headInfo = args.get("headInfo");
    _headTl = args.get("headTl");
    _headBr = args.get("headBr");
}

void HeadPosElement::update_display(cv::Mat& image) {
    if (!_headTl.is_none() && !_headBr.is_none()) drawHeadPos(image);
}

cv::Mat& HeadPosElement::drawHeadPos(cv::Mat& frame) {
    // Without three angles there is no pose to show.
    if (!_headInfo.is_sequence() || _headInfo.size() < 3) return frame;
    double W = x_of(_headBr) - x_of(_headTl);
    double H = y_of(_headBr) - y_of(_headTl);
    const Value& yaw = _headInfo[0];
    const Value& pitch = _headInfo[1];
    const Value& roll = _headInfo[2];
    // Gives three lines of text; the space after each break indents the second and third slightly.
    std::string text = "yaw: " + yaw.str() + " \r\n pitch: " + pitch.str() + " \r\n roll: " + roll.str() + " \r\n";
    // The angles go in the frame's top-left corner, not beside the face. draw_text returns the
    // frame it was given, so the axes below land on the same picture.
    cv::Mat& img = draw_text(frame, text, cv::Point2d(0, 0));

    constexpr double pi = std::numbers::pi;
    // The angles arrive in degrees, while the sine and cosine functions take radians.
    double y = yaw.as_float() * pi / 180.0, p = pitch.as_float() * pi / 180.0, r = roll.as_float() * pi / 180.0;
    double sinY = std::sin(y), sinP = std::sin(p), sinR = std::sin(r);
    double cosY = std::cos(y), cosP = std::cos(p), cosR = std::cos(r);
    double L = 0.4 * W;
    int xCenter = trunc_px(x_of(_headTl) + W / 2);
    int yCenter = trunc_px(y_of(_headTl) + H / 2);
    cv::Point c(xCenter, yCenter);
    // The three lines are the head's axes, turned by the angles and flattened onto the picture.
    // With all angles at zero, red points right, green points up and blue shrinks to a point at
    // the centre; a yaw of 90 degrees turns blue fully to the right.
    cv::line(img, c,
             cv::Point(xCenter + trunc_px(L * (cosR * cosY + sinY * sinP * sinR)), yCenter + trunc_px(L * cosP * sinR)),
             cv::Scalar(0, 0, 255), 2);
    cv::line(img, c,
             cv::Point(xCenter + trunc_px(L * (cosR * sinY * sinP + cosY * sinR)), yCenter - trunc_px(L * cosP * cosR)),
             cv::Scalar(0, 255, 0), 2);
    cv::line(img, c, cv::Point(xCenter + trunc_px(L * sinY * cosP), yCenter + trunc_px(L * sinP)),
             cv::Scalar(255, 0, 0), 2);
    return img;
}

cv::Mat& HeadPosElement::draw_text(cv::Mat& img, const std::string& text, cv::Point2d uv_top_left,
                                   const DrawTextOptions& o) {
    double x = uv_top_left.x, y = uv_top_left.y;
    for (const std::string& line : split_lines(text)) {
        int baseline = 0;
        cv::Size size = cv::getTextSize(line, o.fontFace, o.fontScale, o.thickness, &baseline);
        double h = size.height;
        // putText takes the baseline's left end, so the text height is added to make y the top of
        // the line.
        cv::Point org(trunc_px(x), trunc_px(y + h));
        // The outline goes first and three times as thick, so the text drawn over it leaves an
        // edge showing; an empty option skips it.
        if (o.outline_color)
            cv::putText(img, line, org, o.fontFace, o.fontScale, *o.outline_color, o.thickness * 3, cv::LINE_AA);
        cv::putText(img, line, org, o.fontFace, o.fontScale, o.color, o.thickness, cv::LINE_AA);
        y += h * o.line_spacing;
    }
    return img;
}

}  // namespace vexmoro
