#pragma once
// Body games and exercise routines: one line per exercise with its repetitions, and one disc per
// extremity trigger with the times it fired.
#include "tools/display_element.hpp"

namespace vexmoro {

class ExerciseDisplayElement : public DisplayElement {
public:
    void update(const ElementArgs& args) override;  // exericses_repeats_dict
    void update_display(cv::Mat& image) override;
    Value _exercise_repeats_dict = Value::map();  // exercise name -> repetitions
};

class ExtremityCirclesElement : public DisplayElement {
public:
    void update(const ElementArgs& args) override;  // extremity_circles_dict
    void update_display(cv::Mat& image) override;
    Value _extremity_circles_dict = Value::map();  // trigger name -> ((x, y), activated, repeats)
};

}  // namespace vexmoro
