/*
 * Gives a test views that run on small JSON tables and on a window that needs no screen. The
 * fixture's constructor writes the events, gestures and modes tables and the settings first, so a
 * view from make_view() finds them in place. Views made by one test share a single Script, through
 * which the test feeds keys in and reads back what was shown.
 */
#pragma once
// A data folder for the wiring tests: fake events and modules, three gestures of the "head"
// module, and modes that share, add and drop events.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control_fakes.hpp"
#include "support/data_root.hpp"
#include "tools/display_elements/status_labels.hpp"
#include "tools/json_editors/json_editor.hpp"
#include "tools/view.hpp"

namespace vexmoro::testing {

// A preview window without a screen: keys are scripted, shown frames counted.
class FakeWindow : public PreviewWindow {
public:
    // Kept outside the window because the window itself is moved into the View; the test holds the
    // other shared pointer and can change or read these values at any time.
    struct Script {
        std::vector<int> keys;  // handed out one per frame, then -1
        bool visible = true;
        int shown = 0;
        int destroyed = 0;
        // An empty image raises shown but adds nothing here, so this list can be shorter than
        // shown.
        std::vector<int> first_pixels;  // blue value of pixel (0, 0) of each frame shown
    };
    explicit FakeWindow(std::shared_ptr<Script> script) : script_(std::move(script)) {}
    void show(const std::string&, const cv::Mat& image) override {
        ++script_->shown;
        if (!image.empty()) script_->first_pixels.push_back(image.at<cv::Vec3b>(0, 0)[0]);
    }
    // Ignores the delay and returns at once. With keys {5, 7} three calls give 5, 7 and -1.
    int wait_key(int) override {
        if (script_->keys.empty()) return -1;
        int key = script_->keys.front();
        script_->keys.erase(script_->keys.begin());
        return key;
    }
    bool visible(const std::string&) override { return script_->visible; }
    void keep_on_top(const std::string&) override {}
    void destroy_all() override { ++script_->destroyed; }

private:
    std::shared_ptr<Script> script_;
};

// event_a names its target mode directly, while event_b asks for the next one in the iteration
// order. "smile" is watched by both event_a and event_shared; event_c names no gestures.
inline const char* kWiringEvents = R"({
    "event_a": {"type": "FakeEvent", "args": {"label": "a", "gestures": ["smile"]},
                "triggers": {"fire": ["ModeChange", "mode_b"]}, "bodypart_names_to_type": {"head": "part"}},
    "event_shared": {"type": "FakeEvent", "args": {"label": "shared", "gestures": ["smile", "mouth_open"]},
                     "triggers": {}, "bodypart_names_to_type": {"head": "part"}},
    "event_b": {"type": "FakeEvent", "args": {"label": "b", "gestures": ["brow_up"]},
                "triggers": {"fire": ["IterativeModeChange", "next"]}, "bodypart_names_to_type": {"head": "part"}},
    "event_c": {"type": "FakeEvent", "args": {"label": "c"},
                "triggers": {}, "bodypart_names_to_type": {"head": "part"}}
})";

// Events refer to the outer names, such as "smile"; the inner key, such as "smiling", is the state
// that must hold.
inline const char* kWiringGestures = R"({
    "head": {"smile": {"smiling": true}, "mouth_open": {"mouth_open": true}, "brow_up": {"brow_raised": true}}
})";

// Going from mode_a to mode_b drops event_a, keeps event_shared and adds event_b. The order runs
// mode_a, joystick, mode_b, mode_c and back to mode_a; idle_mode and broken lead into that ring
// but are never reached from it. Only mode_a and mode_b have labels, and broken lists an event
// that the events table lacks.
inline const char* kWiringModes = R"({
    "modes": {
        "mode_a": ["event_a", "event_shared"],
        "mode_b": ["event_shared", "event_b"],
        "mode_c": ["event_c"],
        "joystick": [],
        "idle_mode": ["event_c"],
        "broken": ["no_such_event"]
    },
    "iteration_order": {"mode_a": "joystick", "joystick": "mode_b", "mode_b": "mode_c", "mode_c": "mode_a",
                        "idle_mode": "mode_a", "broken": "mode_a"},
    "current_mode": "mode_a",
    "mode_labels": {"mode_a": "Mode A", "mode_b": "Mode B"}
})";

class WiringTest : public ::testing::Test {
protected:
    // In the constructor, so that members of derived fixtures, made right after it, already read
    // this data folder.
    WiringTest() {
        root_ = std::make_unique<ScopedDataRoot>();
        root_->write_file("events.json", kWiringEvents);
        root_->write_file("gestures.json", kWiringGestures);
        root_->write_file("mode_controller.json", kWiringModes);
        root_->set_config("general/view/show_mode_name", true);
        root_->set_config("general/joypad-enabled", false);
        // The views of these tests draw no camera image; these settings only have to exist.
        for (const auto& [path, value] : std::vector<std::pair<std::string, Value>>{
                 {"general/camera/camera_w", Value(640)}, {"general/camera/camera_h", Value(480)},
                 {"general/view/window_name", Value("Vexmoro test")}, {"general/view/show_fps", Value(false)},
                 {"general/view/low_light_indicator_on", Value(false)},
                 {"general/view/brightness_threshold", Value(40)}}) {
            // Settings already in config.json keep their value; only absent ones are filled in.
            if (!has_config(path)) root_->set_config(path, value);
        }
    }
    // Follows the path one key at a time from the top of config.json, read afresh on each call,
    // and stops at the first missing key or at a node that is not a map.
    bool has_config(const std::string& path) {
        Value node = root_->read_json("config.json");
        for (const auto& key : JSONEditor::split_path(path)) {
            if (!node.is_map() || !node.as_map().contains(key)) return false;
            node = node[key];
        }
        return true;
    }

    std::unique_ptr<View> make_view() {
        return std::make_unique<View>(true, false, std::make_unique<FakeWindow>(window_));
    }
    static std::string label(View& view) {
        auto* element = dynamic_cast<ActiveModeNameElement*>(view.element("active_mode_name"));
        if (!element || !element->_active_mode_text) return "<none>";
        return *element->_active_mode_text;
    }

    // Declared first, so it is destroyed last and outlives the members below. Those are
    // constructed before it is filled, since the constructor's body creates it.
    std::unique_ptr<ScopedDataRoot> root_;
    RunContext context_;
    FakeModules modules_;
    FakeEventType event_type_;
    std::shared_ptr<FakeWindow::Script> window_ = std::make_shared<FakeWindow::Script>();
};

}  // namespace vexmoro::testing
