#pragma once
// A preview window that records what the view does with it, for tests without a screen.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "tools/view.hpp"

namespace vexmoro::testing {

struct FakeWindowLog {
    std::vector<cv::Mat> shown;
    std::deque<int> keys;  // answered by wait_key, -1 when empty
    int key_reads = 0;
    bool visible = true;
    int topmost_calls = 0;
    int destroys = 0;
    std::string last_name;
};

class FakeWindow : public PreviewWindow {
public:
    explicit FakeWindow(std::shared_ptr<FakeWindowLog> log) : log_(std::move(log)) {}
    void show(const std::string& name, const cv::Mat& image) override {
        log_->last_name = name;
        log_->shown.push_back(image.clone());
    }
    int wait_key(int) override {
        ++log_->key_reads;
        if (log_->keys.empty()) return -1;
        int key = log_->keys.front();
        log_->keys.pop_front();
        return key;
    }
    bool visible(const std::string&) override { return log_->visible; }
    void keep_on_top(const std::string&) override { ++log_->topmost_calls; }
    void destroy_all() override { ++log_->destroys; }

private:
    std::shared_ptr<FakeWindowLog> log_;
};

}  // namespace vexmoro::testing
