#pragma once
// The preview window: draws the named display elements into each frame, shows it in a window kept
// above all others, polls the keyboard and notices when the user closed the window.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "tools/display_element.hpp"

namespace vexmoro {

// Window operations, behind a seam so tests can draw without a screen.
class PreviewWindow {
public:
    virtual ~PreviewWindow() = default;
    virtual void show(const std::string& name, const cv::Mat& image) = 0;
    // Key code after waiting `delay_ms`, -1 when none. Characters come as their code; keys that
    // are no character (arrows, function keys) come as codes above 255.
    virtual int wait_key(int delay_ms) = 0;
    // False once the user closed the window with its close button.
    virtual bool visible(const std::string& name) = 0;
    virtual void keep_on_top(const std::string& name) = 0;
    virtual void destroy_all() = 0;
    // Closes one window of the process, leaving the others open.
    virtual void destroy(const std::string&) {}
    // False when there is no display to show it on: what it shows, nobody sees.
    virtual bool on_screen() const { return true; }
};

// OpenCV's highgui window (no toolbar), kept on top through the window manager. Without an X
// display: a window that shows nothing, gets no key and is never closed.
std::unique_ptr<PreviewWindow> make_highgui_window();

class View {
public:
    struct RegistryEntry {
        std::function<std::unique_ptr<DisplayElement>(const ElementArgs&)> type;
        ElementArgs args;
    };

    explicit View(bool head_screen_top = true, bool hidden = false,
                  std::unique_ptr<PreviewWindow> window = nullptr);
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Creates the named element on first use, then hands it the values.
    void update_display_element(const std::string& name, const ElementArgs& update_args);
    // Draws every element into `frame` in place, shows a copy and returns the key code
    // (-1 when none); returns nothing while the view is hidden. A frame the camera did not deliver
    // may be the camera's own notice picture, shared with every such frame: its elements are drawn
    // into a copy, which `frame` then is.
    //
    // A frame the camera did not deliver (`camera_image` false: its own notice, or its last picture
    // again) shows nothing new, and without a camera such frames come all the time. Once one is
    // shown, the next are drawn and shown only when something may have changed (an element updated
    // from outside the view, a key, the camera choice) or kNoticeRefresh has passed; in between
    // only the keys and the close button are read, at most every kNoticeKeys (-1 for the frames
    // between: no key). Elements draw on such frames without measuring them
    // (update_display_without_camera).
    std::optional<int> update_display(cv::Mat& frame, bool camera_image = true);
    // Only the help line of the first ten seconds changes on the notice by time alone; each showing
    // costs the window library a few milliseconds.
    static constexpr double kNoticeRefresh = 2;  // seconds
    // Each read wakes the window library, the larger part of what the program costs while it waits
    // without a camera; a key or a click on the close button answered within a tenth of a second
    // seems immediate.
    static constexpr double kNoticeKeys = 0.1;  // seconds
    void update_change_camera(bool val, int index);
    void show();
    void hide();
    void close();
    bool was_closed_by_user() const { return _closed_by_user; }
    // (height, width)
    std::pair<int, int> get_frame_size() const { return {_height, _width}; }

    // Element by name, or null when it was not created yet.
    DisplayElement* element(const std::string& name);
    std::vector<std::string> element_names() const;
    int fps() const { return _fps; }
    // Seconds on a monotonic clock, for the frame-rate counter; replaceable in tests.
    std::function<double()> clock;

    int _height = 0;
    int _width = 0;

private:
    void _draw_fps(const cv::Mat& frame);
    void _update_element(const std::string& name, const ElementArgs& update_args);
    // The key pressed meanwhile; marks the window closed on Esc or its close button.
    int _read_keys(bool shown);

    bool _head_screen_top;
    bool _change_camera = false;
    int _current_camera = 0;
    std::string _window_name;
    bool _display_fps = false;
    int _frames = 0;
    double _second = 0;
    int _fps = 0;
    std::vector<std::pair<std::string, RegistryEntry>> _display_element_classes;
    std::vector<std::pair<std::string, std::unique_ptr<DisplayElement>>> _display_element_dict;
    mutable std::mutex _elements_mutex;  // element creation never overlaps a drawing pass
    std::atomic<bool> _hidden;
    bool _closed_by_user = false;
    bool _window_open = false;
    // The window shows a frame the camera did not deliver; when to show the next one at the latest;
    // whether what the elements show may have changed since (other threads update elements).
    bool _notice_shown = false;
    double _next_notice = 0;
    double _next_keys = 0;  // while only the notice is up, when to read the keys again
    std::atomic<bool> _changed{true};
    std::unique_ptr<PreviewWindow> _window;
};

}  // namespace vexmoro
