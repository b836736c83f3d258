#pragma once
// A preview window that shows nothing, for code that needs a view but no screen.
#include <string>

#include "tools/view.hpp"

namespace vexmoro::testing {

class NullWindow : public PreviewWindow {
public:
    void show(const std::string&, const cv::Mat&) override {}
    int wait_key(int) override { return -1; }
    bool visible(const std::string&) override { return true; }
    void keep_on_top(const std::string&) override {}
    void destroy_all() override {}
};

}  // namespace vexmoro::testing
