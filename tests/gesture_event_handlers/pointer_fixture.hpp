#pragma once
// Shared set-up of the pointer handler tests: a private copy of the data folder, the recording
// platform back end and a hidden preview window whose overlays can be inspected.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/run_context.hpp"
#include "platform/platform.hpp"
#include "platform/recording_backend.hpp"
#include "support/data_root.hpp"
#include "support/null_window.hpp"
#include "tools/display_elements/area_and_nose.hpp"
#include "tools/view.hpp"

namespace vexmoro::testing {

class PointerTest : public ::testing::Test {
protected:
    PointerTest() : services(platform::make_recording_services(rec)) {
        root.set_config("general/camera/camera_w", 640);
        root.set_config("general/camera/camera_h", 480);
    }

    // One monitor per work area, in enumeration order; the first is the primary one.
    void set_monitors(const std::vector<platform::Rect>& work_areas) {
        rec->monitors.clear();
        for (std::size_t i = 0; i < work_areas.size(); ++i)
            rec->monitors.push_back({work_areas[i], work_areas[i], i == 0, "m" + std::to_string(i)});
    }

    View& view() {
        if (!view_) view_ = std::make_unique<View>(true, true, std::make_unique<NullWindow>());
        return *view_;
    }

    template <class T>
    T* element(const std::string& name) {
        return dynamic_cast<T*>(view().element(name));
    }

    // The recorded inputs as "move dx dy", "wheel n", "flags 0x..", "key vk up|down".
    std::vector<std::string> inputs() const {
        std::vector<std::string> out;
        for (const auto& r : rec->inputs) {
            if (r.type == platform::INPUT_KEYBOARD) {
                out.push_back("key " + std::to_string(r.ki.wVk) + " scan " + std::to_string(r.ki.wScan) +
                              ((r.ki.dwFlags & platform::KEYEVENTF_KEYUP) ? " up" : " down"));
            } else if (r.mi.dwFlags == platform::MOUSEEVENTF_WHEEL) {
                out.push_back("wheel " + std::to_string(static_cast<int32_t>(r.mi.mouseData)));
            } else if (r.mi.dwFlags == platform::MOUSEEVENTF_MOVE) {
                out.push_back("move " + std::to_string(r.mi.dx) + " " + std::to_string(r.mi.dy));
            } else {
                char buf[32];
                std::snprintf(buf, sizeof buf, "button 0x%x", r.mi.dwFlags);
                out.push_back(buf);
            }
        }
        return out;
    }

    ScopedDataRoot root;
    // The current mode as the mode controller would publish it.
    RunContext context;
    std::shared_ptr<platform::RecordingBackend> rec = std::make_shared<platform::RecordingBackend>();
    platform::ScopedServices services;

private:
    std::unique_ptr<View> view_;
};

}  // namespace vexmoro::testing
