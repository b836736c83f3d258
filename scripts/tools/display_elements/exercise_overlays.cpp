/*
 * Draws two overlays from maps handed to update: a column of exercise counts and a set of labelled
 * discs. Each update replaces the whole stored map without looking inside, so a malformed circle
 * entry throws later, in update_display. An empty map draws nothing.
 */
#include "tools/display_elements/exercise_overlays.hpp"

#include <opencv2/imgproc.hpp>

#include "common/errors.hpp"

namespace vexmoro {

void ExerciseDisplayElement::update(const ElementArgs& args) {
    // Senders must use exactly this key; check refuses another as unexpected.
    args.check("update", {"exericses_repeats_dict"});
    _exercise_repeats_dict = args.get("exericses_repeats_dict");
}

void ExerciseDisplayElement::update_display(cv::Mat& image) {
    if (!_exercise_repeats_dict.truthy()) return;
    int n = 0;
    for (const auto& [name, count] : _exercise_repeats_dict.as_map()) {
        std::string text = name + ": " + count.str();
        // Rows are 30 pixels apart, with baselines at y = 55, 85, 115 and so on.
        display::put_solid_text(image, text, cv::Point(10, 30 * (n + 1) + 25), _font, 0.8, _colour_dict.at("blue"), 2);
        ++n;
    }
}

void ExtremityCirclesElement::update(const ElementArgs& args) {
    args.check("update", {"extremity_circles_dict"});
    _extremity_circles_dict = args.get("extremity_circles_dict");
}

void ExtremityCirclesElement::update_display(cv::Mat& image) {
    if (!_extremity_circles_dict.truthy()) return;
    for (const auto& [name, entry] : _extremity_circles_dict.as_map()) {
        // An entry holds the centre in pixels, a flag and a label, in that order. Circles drawn
        // before a bad entry stay on the image.
        if (entry.size() != 3) throw ValueError("not enough values to unpack (expected 3)");
        const Value& centre = entry[0];
        if (!centre.is_sequence() || centre.size() != 2 || !centre[0].is_int() || !centre[1].is_int())
            throw TypeError("circle centre must be a pair of integers");
        cv::Point c(static_cast<int>(centre[0].as_int()), static_cast<int>(centre[1].as_int()));
        const cv::Scalar& colour = entry[1].truthy() ? _colour_dict.at("green") : _colour_dict.at("red");
        // The disc is filled, so it has to be drawn before its label.
        cv::circle(image, c, 30, colour, -1);
        std::string text = entry[2].str();
        int baseline = 0;
        cv::Size size = cv::getTextSize(text, _font, 0.8, 2, &baseline);
        display::put_solid_text(image, text, cv::Point(c.x - size.width / 2, c.y + size.height / 2), _font, 0.6,
                                _colour_dict.at("black"), 2);
    }
}

}  // namespace vexmoro
