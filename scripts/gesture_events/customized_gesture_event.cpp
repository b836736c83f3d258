/*
 * Recognises a recorded hand movement in live frames once its phrase has been heard. _check_state
 * opens a time window on the phrase; update then collects one record per frame, reduces a full
 * buffer to key frames and compares their differences with the recorded trace. A match fires the
 * trigger and starts a pause. The pause and its counter are static, so one event's match holds
 * back the others as well.
 */
#include "gesture_events/customized_gesture_event.hpp"

#include <cmath>
#include <iostream>

#include "common/errors.hpp"
#include "core/run_context.hpp"
#include "gesture_event_handlers/customize_gesture_notification.hpp"
#include "gesture_events/event_helpers.hpp"
#include "tools/config.hpp"
#include "tools/json_editors/json_editor.hpp"

namespace vexmoro {

// Filled by the constructors and kept after the events are gone, until reset_class_state empties
// it.
NameSet& CustomizedGestureEvent::class_gesture_types() {
    static NameSet names;
    return names;
}

void CustomizedGestureEvent::set_gesture_types(const std::string& gesture_name) {
    class_gesture_types().insert(gesture_name);
}

void CustomizedGestureEvent::notify_audio_flag(const std::string& phrase) {
    CustomizeGestureNotification::notify_audio_flag(phrase);
}

bool& CustomizedGestureEvent::_delay() {
    static bool delay = false;
    return delay;
}

int64_t& CustomizedGestureEvent::time_count() {
    static int64_t count = 0;
    return count;
}

void CustomizedGestureEvent::reset_class_state() {
    class_gesture_types().clear();
    _delay() = false;
    time_count() = 0;
    CustomizeGestureNotification::clear();
}

CustomizedGestureEvent::CustomizedGestureEvent(RunContext& context, const std::string& gesture_name,
                                               const std::string& gesture_type, const std::string& bodypart_name, double fps,
                                               const std::string& action_type, double frame_count,
                                               double camera_w_h_ratio, const std::string& phrase,
                                               const std::string& attention_point, const Value& test_mode)
    : SimpleGestureEvent({}, {"triggered"}, {}),
      config_path("customize_gestures/"),
      action_type(action_type),
      _gesture_name(gesture_name),
      _gesture_type(gesture_type),
      _camera_w_h_ratio(camera_w_h_ratio),
      _phrase(phrase),
      _attention_point(attention_point),
      _test_mode(test_mode),
      _trying_out(context.trying_out()) {
    // Only one of the two triggers is declared under the name, with coordinates for "Point" and
    // without otherwise. _fire makes the same choice, so the two tests must stay alike.
    if (action_type == "Point") {
        _triggers.declare("triggered", _triggered_at);
    } else {
        _triggers.declare("triggered", _triggered);
    }
    if (bodypart_name == "Both") {
        _left_hand_name = gesture_name + "_Left";
        _right_hand_name = gesture_name + "_Right";
        _gestures = {{"dom_hand", {{_left_hand_name, nullptr}}}, {"off_hand", {{_right_hand_name, nullptr}}}};
        set_gesture_types(_left_hand_name);
        set_gesture_types(_right_hand_name);
        _two_hands_flag = true;
    } else {
        // Here _gesture_type is the body part's key and gesture_name the slot; bodypart_name
        // matters only when it is "Both".
        _gestures = {{_gesture_type, {{gesture_name, nullptr}}}};
        set_gesture_types(gesture_name);
    }
    _trace = trace_from_value(_get_recorded_trace_from_json());
    if (fps == 0) throw ZeroDivisionError("float division by zero");
    // Rounds the recording up to whole seconds, with at least two. At 30 fps, 45 frames last 1.5 s
    // and give a window of 60 frames; 100 frames last 3.33 s and give 120.
    const double seconds = std::max(std::ceil(frame_count / fps), 2.0);
    _window_size = seconds * fps;
    window_step = _window_size;
    _samples = key_frame_indexes(_window_size, key_frames_number);
    // Seconds turned into a number of updates: 5 s at 30 fps allow 150.
    _time_setting = Config::getinstance().get_data("customize_gestures/time_setting").as_float() * fps;
}

Setting CustomizedGestureEvent::_get_recorded_trace_from_json() const {
    JSONEditor editor(config_path + _gesture_name + ".json");
    return Setting(editor.get_all_data(), editor.get_path(), "");
}

std::vector<FeatureRecord> CustomizedGestureEvent::_extract_key_frames(
    const std::deque<FeatureRecord>& frame_sequence) const {
    std::vector<FeatureRecord> out;
    // at() throws if a sample lies beyond the buffer; update calls this only with a full window.
    for (int i : _samples) out.push_back(frame_sequence.at(static_cast<std::size_t>(i)));
    return out;
}

Feature CustomizedGestureEvent::calculate_angle(const std::array<double, 4>& value) const {
    const auto angles = corner_angles(value[0], value[1], _camera_w_h_ratio);
    // The depth in value[2] is not used; value[3] passes through unchanged.
    return {angles[0], angles[1], value[3]};
}

bool CustomizedGestureEvent::_check_state() {
    if (!CustomizeGestureNotification::audio_detected()) {
        _state = false;
        return _state;
    }
    // Once set, the flag stays on when another phrase is detected, until update closes the window.
    if (_phrase == CustomizeGestureNotification::detected_phrase()) _audio_flag = true;
    if (!_audio_flag) {
        _state = false;
    } else if (_two_hands_flag) {
        _state = _gestures["dom_hand"][_left_hand_name] && _gestures["off_hand"][_right_hand_name];
    } else {
        _state = _gestures[_gesture_type][_gesture_name] != nullptr;
    }
    return _state;
}

bool CustomizedGestureEvent::_live_record(FeatureRecord& record, GesturePtr& last) const {
    for (const auto& [type, slots] : _gestures) {
        (void)type;
        for (const auto& [name, gesture] : slots) {
            (void)name;
            // One missing gesture, position or landmark rejects the whole frame. The record may
            // then be half filled, so the caller must discard it.
            if (!gesture) return false;
            const PositionPtr position = gesture->get_last_position();
            if (!position) return false;
            const auto wrist = position->get_landmark("wrist");
            const auto middle_base = position->get_landmark("middle_base");
            const auto point = position->get_landmark(_attention_point);
            if (!wrist || !middle_base || !point) return false;
            // Shrinks as the wrist and the middle finger's base move apart in the image: a
            // distance of 0.2 gives 36.
            const double term = (1.0 - distance(*wrist, *middle_base)) * 45.0;
            record.push_back({gesture->get_bodypart_name(), calculate_angle({point->x, point->y, point->z, term})});
            last = gesture;
        }
    }
    return true;
}

std::size_t CustomizedGestureEvent::_records_needed() const {
    // Rounds up because the frame rate may be fractional: 2 s at 29.97 fps make 59.94, so 60
    // records.
    return static_cast<std::size_t>(std::ceil(_window_size));
}

void CustomizedGestureEvent::update() {
    if (!(_audio_flag && _timer < _time_setting)) {
        // The window has run out: close it, so the phrase can open it again.
        _timer = 0;
        CustomizeGestureNotification::clear();
        _audio_flag = false;
        std::cout << "time out" << std::endl;
        return;
    }
    // Counted before the record is built, so frames without a usable hand use up the window too.
    ++_timer;
    FeatureRecord record;
    GesturePtr last;
    if (!_live_record(record, last)) return;
    _frame_buffer.push_back(std::move(record));
    if (_delay()) {
        _frame_buffer.clear();
        // Each event updated during the pause advances the same counter. With a step of 60, 61
        // updates count up and the next one ends the pause, leaving an empty buffer to fill anew.
        if (time_count() <= window_step) {
            ++time_count();
        } else {
            time_count() = 0;
            _delay() = false;
        }
        return;
    }
    // The newest window: a buffer left longer by a pause another event ended drops its oldest.
    const std::size_t needed = _records_needed();
    while (_frame_buffer.size() > needed) _frame_buffer.pop_front();
    if (_frame_buffer.size() < needed) return;
    const GestureTrace live = translate_into_diff(_extract_key_frames(_frame_buffer));
    if (check_if_static(live) || _check_similarity(live) != SimilarityAnswer{true, true}) {
        // Dropping one record slides the window by a frame, so the next record completes it and is
        // compared at once.
        _frame_buffer.pop_front();
        return;
    }
    _fire(last);
}

void CustomizedGestureEvent::_fire(const GesturePtr& last) {
    // The pause is set before the trigger runs, so it holds even if an action throws.
    _delay() = true;
    time_count() = 0;
    if (action_type == "Point") {
        // Needs no null checks: _live_record found this position and landmark in the same update.
        const auto point = last->get_last_position()->get_landmark(_attention_point);
        _triggered_at(point->x, point->y);
    } else {
        _triggered();
    }
    if (_test_mode.is_number() && _test_mode.as_float() == 1) TryingOutNotice::recognised(_trying_out, _gesture_name);
}

}  // namespace vexmoro
