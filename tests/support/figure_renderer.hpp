#pragma once
// Draws a person from the 33 pose landmarks of a generated pose (pixels): a lit wall and floor,
// skin-coloured head, neck, forearms and hands, a shirt, trousers and shoes, so that the pose
// tracker sees a person where the generated skeleton stands.
#include <array>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace vexmoro::testing {

inline cv::Mat render_figure(const std::vector<std::array<float, 3>>& lm, cv::Size size = {640, 480}) {
    cv::Mat img(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y)
        img.row(y).setTo(y < size.height * 0.78 ? cv::Scalar(200 - y / 8, 205 - y / 8, 210 - y / 10)
                                                 : cv::Scalar(110, 130, 150));
    auto p = [&](int i) { return cv::Point2f(lm[i][0], lm[i][1]); };
    auto mid = [&](int a, int b) { return (p(a) + p(b)) * 0.5f; };
    const float shoulder_w = static_cast<float>(cv::norm(p(11) - p(12)));
    const float unit = std::max(shoulder_w, 20.0f);  // limb widths follow the body's size
    auto limb = [&](cv::Point2f a, cv::Point2f b, float width, cv::Scalar colour) {
        cv::line(img, a, b, colour, std::max(2, static_cast<int>(width)), cv::LINE_AA);
        cv::circle(img, a, static_cast<int>(width / 2), colour, cv::FILLED, cv::LINE_AA);
        cv::circle(img, b, static_cast<int>(width / 2), colour, cv::FILLED, cv::LINE_AA);
    };
    const cv::Scalar skin(120, 160, 215), shirt(160, 90, 40), trousers(60, 50, 45), shoes(30, 30, 30),
        hair(40, 50, 70);
    // Legs, then shoes.
    for (auto [hip, knee, ankle, heel, toe] : {std::array{23, 25, 27, 29, 31}, std::array{24, 26, 28, 30, 32}}) {
        limb(p(hip), p(knee), unit * 0.42f, trousers);
        limb(p(knee), p(ankle), unit * 0.34f, trousers);
        limb(p(heel), p(toe), unit * 0.2f, shoes);
        limb(p(ankle), p(heel), unit * 0.2f, shoes);
    }
    // Torso: shirt between shoulders and hips.
    std::vector<cv::Point> torso = {p(11) + (p(11) - p(12)) * 0.08f, p(12) + (p(12) - p(11)) * 0.08f,
                                    p(24) + (p(24) - p(23)) * 0.25f, p(23) + (p(23) - p(24)) * 0.25f};
    cv::fillConvexPoly(img, torso, shirt, cv::LINE_AA);
    // Neck and head.
    const cv::Point2f shoulders = mid(11, 12), nose = p(0);
    const cv::Point2f ears = mid(7, 8);
    limb(shoulders, ears + (shoulders - ears) * 0.3f, unit * 0.28f, skin);
    const float head_w = std::max(static_cast<float>(cv::norm(p(7) - p(8))) * 1.25f, unit * 0.42f);
    const cv::Point2f head_centre = ears + (nose - ears) * 0.2f + cv::Point2f(0, -head_w * 0.12f);
    cv::ellipse(img, head_centre, cv::Size(static_cast<int>(head_w * 0.5f), static_cast<int>(head_w * 0.64f)), 0, 0,
                360, skin, cv::FILLED, cv::LINE_AA);
    cv::ellipse(img, head_centre + cv::Point2f(0, -head_w * 0.28f),
                cv::Size(static_cast<int>(head_w * 0.52f), static_cast<int>(head_w * 0.38f)), 0, 180, 360, hair,
                cv::FILLED, cv::LINE_AA);
    for (int eye : {2, 5}) cv::circle(img, p(eye), std::max(1, static_cast<int>(head_w * 0.07f)), cv::Scalar(40, 30, 30), cv::FILLED, cv::LINE_AA);
    cv::line(img, p(9), p(10), cv::Scalar(60, 60, 150), std::max(1, static_cast<int>(head_w * 0.05f)), cv::LINE_AA);
    // Arms: sleeves, then forearms and hands.
    for (auto [shoulder, elbow, wrist, index] : {std::array{11, 13, 15, 19}, std::array{12, 14, 16, 20}}) {
        limb(p(shoulder), p(elbow), unit * 0.3f, shirt);
        limb(p(elbow), p(wrist), unit * 0.22f, skin);
        limb(p(wrist), p(index), unit * 0.2f, skin);
    }
    return img;
}

}  // namespace vexmoro::testing
