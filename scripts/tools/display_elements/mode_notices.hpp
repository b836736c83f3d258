#pragma once
// What the window says when the current mode cannot work here: the modules it runs without, whose
// files are missing, in a dark band across the picture, as the camera notices say what is wrong
// with the camera.
#include <string>
#include <vector>

#include "tools/display_element.hpp"

namespace vexmoro {

class ModeNoticeElement : public DisplayElement {
public:
    void update(const ElementArgs& args) override;  // modules_missing: the module names, or none
    void update_display(cv::Mat& image) override;

    // The notice's lines for these modules; none when none is missing.
    static std::vector<std::string> lines(const std::vector<std::string>& modules_missing);
    std::vector<std::string> _lines;
};

}  // namespace vexmoro
