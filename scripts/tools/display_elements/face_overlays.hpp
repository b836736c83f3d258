#pragma once
// What a face tracker found: the face box, landmark dots placed in it, gaze arrows from the eyes
// and the head pose with its angles and rotated axes. Corners are (x, y) pixel pairs; landmark
// points are (x, y) fractions of the face box.
#include <optional>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "tools/display_element.hpp"

namespace vexmoro {

class FaceBoxElement : public DisplayElement {
public:
    void update(const ElementArgs& args) override;  // tl, br (optional)
    void update_display(cv::Mat& image) override;
    cv::Mat& drawBox(cv::Mat& image);

    Value _startPos;
    Value _endPos;
};

class FaceLandMarkElement : public DisplayElement {
public:
    void update(const ElementArgs& args) override;  // landmarks, headTl, headBr (optional)
    void update_display(cv::Mat& image) override;
    cv::Mat& drawLandMarks(cv::Mat& frame);

    Value _headTl;
    Value _headBr;
    Value _landMarks = Value::tuple();
};

class EyeGazeElement : public DisplayElement {
public:
    void update(const ElementArgs& args) override;  // headTl, headBr, landmarks, gaze (optional)
    void update_display(cv::Mat& image) override;
    cv::Mat& drawGaze(cv::Mat& frame);

    Value _headTl;
    Value _headBr;
    Value _gaze;
    Value _landmarks = Value::tuple();
};

struct DrawTextOptions {
    cv::Scalar color{255, 255, 255};
    double fontScale = 0.5;
    int thickness = 1;
    int fontFace = cv::FONT_HERSHEY_SIMPLEX;
    std::optional<cv::Scalar> outline_color = cv::Scalar(0, 0, 0);
    double line_spacing = 1.5;
};

class HeadPosElement : public DisplayElement {
public:
    void update(const ElementArgs& args) override;  // headInfo, headTl, headBr (optional)
    void update_display(cv::Mat& image) override;
    cv::Mat& drawHeadPos(cv::Mat& frame);
    // Multi-line text with an outline, lines starting at `uv_top_left` (their top-left corner).
    cv::Mat& draw_text(cv::Mat& img, const std::string& text, cv::Point2d uv_top_left,
                       const DrawTextOptions& options = {});

    Value _headInfo;
    Value _headTl;
    Value _headBr;
};

}  // namespace vexmoro
