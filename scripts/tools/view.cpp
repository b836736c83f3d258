/*
 * Draws named overlay elements into each frame, shows the result and passes back the key pressed.
 * The constructor registers how to build each element; one comes into being at its first update
 * and is then drawn in every pass, in order of creation. Updates from outside raise a changed
 * flag, which update_display takes down to decide whether a frame the camera did not deliver needs
 * drawing again. The element list is guarded by a mutex and the two flags for hidden and changed
 * are atomic, because updates may come from other threads.
 */
#include "tools/view.hpp"

#include <iostream>

#include "common/clock.hpp"
#include "common/errors.hpp"
#include "tools/camera.hpp"
#include "tools/config.hpp"
#include "tools/display_elements/area_and_nose.hpp"
#include "tools/display_elements/camera_notices.hpp"
#include "tools/display_elements/exercise_overlays.hpp"
#include "tools/display_elements/face_overlays.hpp"
#include "tools/display_elements/in_air_keyboard_overlay.hpp"
#include "tools/display_elements/mode_notices.hpp"
#include "tools/display_elements/status_labels.hpp"

namespace vexmoro {

namespace {

template <class T>
View::RegistryEntry plain() {
    return {[](const ElementArgs& args) -> std::unique_ptr<DisplayElement> {
                args.check("__init__", {});
                return std::make_unique<T>();
            },
            {}};
}

// Stores the size as the entry's own arguments, so the element is built for the configured camera
// size, whatever the size of the frames that arrive.
template <class T>
View::RegistryEntry sized(int height, int width) {
    return {[](const ElementArgs& args) -> std::unique_ptr<DisplayElement> {
                args.check("__init__", {"height", "width"});
                return std::make_unique<T>(static_cast<int>(args.get("height").as_int()),
                                           static_cast<int>(args.get("width").as_int()));
            },
            {{"height", height}, {"width", width}}};
}

}  // namespace

View::View(bool head_screen_top, bool hidden, std::unique_ptr<PreviewWindow> window)
    : clock(perf_counter), _head_screen_top(head_screen_top), _hidden(hidden), _window(std::move(window)) {
    auto& config = Config::getinstance();
    // Must come before the registry below, which copies height and width into its sized entries.
    const cv::Size size = configured_camera_size();
    _height = size.height;
    _width = size.width;
    _window_name = config.get_data("general/view/window_name").as_text();
    _display_fps = config.get_data("general/view/show_fps").truthy();
    _display_element_classes = {
        {"area_of_interest_element", sized<AreaOfInterestElement>(_height, _width)},
        {"extremity_circles_element", plain<ExtremityCirclesElement>()},
        {"exercise_display_element", plain<ExerciseDisplayElement>()},
        {"facebox_display_element", plain<FaceBoxElement>()},
        {"head_pos_display_element", plain<HeadPosElement>()},
        {"face_landmark_display_element", plain<FaceLandMarkElement>()},
        {"eye_gaze_display_element", plain<EyeGazeElement>()},
        {"nose_box_display_element", sized<NoseBoxElement>(_height, _width)},
        {"in_air_keyboard_element", plain<InAirKeyboardElement>()},
        {"active_mode_name", plain<ActiveModeNameElement>()},
        {"mode_notice_element", plain<ModeNoticeElement>()},
        {"transcribe_element", plain<TranscribeModeElement>()},
        {"correction_element", plain<CorrectionModeElement>()},
        {"speaker_identification_element", plain<SpeakerIdElement>()},
        {"speaker_locked_element", plain<SpeakerLockedElement>()},
        {"nose_bound_element", plain<NoseBoundElement>()},
        {"draw_fps_element", plain<DrawFPSElement>()},
        {"change_camera_element", plain<ChangeCameraElement>()},
        {"low_light_indicator_element", plain<LowLightIndicatorElement>()},
        {"help_message_element", plain<HelpMessageElement>()},
    };
    // Constructing a view opens no window; the highgui window is made on demand.
    if (!_window) _window = make_highgui_window();
}

View::~View() = default;

void View::update_display_element(const std::string& name, const ElementArgs& update_args) {
    _changed = true;
    _update_element(name, update_args);
}

// Leaves _changed alone, so the updates update_display makes itself do not cause the next notice
// to be drawn again.
void View::_update_element(const std::string& name, const ElementArgs& update_args) {
    const RegistryEntry* entry = nullptr;
    for (const auto& [n, e] : _display_element_classes)
        if (n == name) entry = &e;
    if (!entry) throw RuntimeError("Attempt to get an undefined display element :" + name);

    // Held while the element is built and updated. The mutex is not recursive, so neither step may
    // call back into the view's element methods.
    std::lock_guard lock(_elements_mutex);
    DisplayElement* element = nullptr;
    for (auto& [n, e] : _display_element_dict)
        if (n == name) element = e.get();
    if (!element) {
        _display_element_dict.emplace_back(name, entry->type(entry->args));
        element = _display_element_dict.back().second.get();
    }
    element->update(update_args);
}

std::optional<int> View::update_display(cv::Mat& frame, bool camera_image) {
    if (_hidden) {
        // _window_open lets the window be closed once per hiding, not on every hidden frame.
        if (_window_open) close();
        _notice_shown = false;
        return std::nullopt;
    }
    // Taken down before drawing: an update that arrives during the pass raises it again and gets
    // the next notice drawn.
    const bool changed = _changed.exchange(false);
    // A notice drawn at 10.0 s with nothing changed is next drawn at 12.0 s; a call at 10.05 s
    // returns -1 at once, one at 10.12 s reads the keys.
    if (!camera_image && _notice_shown && !changed && clock() < _next_notice)
        return clock() < _next_keys ? -1 : _read_keys(false);
    _notice_shown = !camera_image;
    if (!camera_image) {
        _next_notice = clock() + kNoticeRefresh;
        frame = frame.clone();
    }

    _update_element("low_light_indicator_element", {});
    _update_element("change_camera_element", {{"display", _change_camera}, {"index", _current_camera}});
    _update_element("help_message_element", {});
    if (_display_fps) {
        _draw_fps(frame);
        _update_element("draw_fps_element", {{"fps", std::to_string(_fps)}});
    }
    {
        // Locked only after the updates above, since each of them takes the same mutex.
        std::lock_guard lock(_elements_mutex);
        for (auto& [name, element] : _display_element_dict) {
            if (camera_image)
                element->update_display(frame);
            else
                element->update_display_without_camera(frame);
        }
    }
    _window->show(_window_name, frame);
    _window_open = true;
    return _read_keys(true);
}

int View::_read_keys(bool shown) {
    _next_keys = clock() + kNoticeKeys;
    int key = _window->wait_key(1);
    // A click on the close button gives no key, so the result can be -1 here; was_closed_by_user
    // tells the caller. Nothing in the view resets that mark.
    if (key == 27 || !_window->visible(_window_name)) {
        _closed_by_user = true;
        return key;
    }
    // Skipped when only the keys are read, which saves asking the window manager between notices.
    if (shown && _head_screen_top) _window->keep_on_top(_window_name);
    // A key may change what is shown (the frame loop starts choosing a camera, say).
    if (key != -1) _changed = true;
    return key;
}

void View::update_change_camera(bool val, int index) {
    _change_camera = val;
    _current_camera = index;
    _changed = true;
}

void View::show() { _hidden = false; }

// Only sets the flag; the window itself goes at the next update_display, on the thread that draws.
void View::hide() { _hidden = true; }

void View::close() {
    _window_open = false;
    _window->destroy_all();
    std::cout << "close: window destroyed" << std::endl;
}

// The view keeps ownership. The pointer stays good for the view's lifetime, as elements are never
// removed and a growing list moves only their owners.
DisplayElement* View::element(const std::string& name) {
    std::lock_guard lock(_elements_mutex);
    for (auto& [n, e] : _display_element_dict)
        if (n == name) return e.get();
    return nullptr;
}

std::vector<std::string> View::element_names() const {
    std::lock_guard lock(_elements_mutex);
    std::vector<std::string> names;
    for (const auto& [n, e] : _display_element_dict) names.push_back(n);
    return names;
}

// Counts drawn frames and draws nothing. With frames every 0.1 s from 5.0 s, those up to 5.9 s
// make 10; the one at 6.0 s publishes 10 and counts as the first of the next second.
void View::_draw_fps(const cv::Mat&) {
    double now = clock();
    if (now < _second + 1) {
        _frames += 1;
    } else {
        _fps = _frames;
        _second = clock();
        _frames = 1;
    }
}

}  // namespace vexmoro
