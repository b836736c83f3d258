#pragma once
// A recorded custom gesture recognised live. Its spoken phrase opens a time window; while the
// phrase is open and the gesture's static hand shape (one hand, or both) is held, every frame adds
// the attention-point features of its hands to a sliding buffer; a full buffer's 16 key frames
// become a live trace, which fires "triggered" when it matches the recorded trace (unless the hand
// held still). A recognition pauses every customized gesture event for a window's length.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "common/value.hpp"
#include "gesture_events/gesture_trace.hpp"
#include "gesture_events/simple_gesture_event.hpp"

namespace vexmoro {

class RunContext;
class TryingOut;

class CustomizedGestureEvent : public SimpleGestureEvent {
public:
    // Reads the trace file "customize_gestures/<gesture_name>.json" of the data folder and
    // "customize_gestures/time_setting" (seconds). fps must be above 0 (ZeroDivisionError). A
    // gesture being tried out shows its notice for the trying out that `context` holds.
    CustomizedGestureEvent(RunContext& context, const std::string& gesture_name, const std::string& gesture_type,
                           const std::string& bodypart_name, double fps, const std::string& action_type,
                           double frame_count, double camera_w_h_ratio, const std::string& phrase,
                           const std::string& attention_point, const Value& test_mode);

    void update() override;
    bool _check_state() override;
    // Every instance reports the static gestures of every instance made so far.
    NameSet get_all_used_gestures() const override { return class_gesture_types(); }

    // ---- Class-wide state ----
    static NameSet& class_gesture_types();
    static void set_gesture_types(const std::string& gesture_name);
    static void notify_audio_flag(const std::string& phrase);
    static bool& _delay();
    static int64_t& time_count();
    // Back to the state of a fresh process (tests).
    static void reset_class_state();

    // ---- Operations ----
    // The trace file's document, which knows its file, so that a shape it lacks is named there.
    Setting _get_recorded_trace_from_json() const;
    std::vector<FeatureRecord> _extract_key_frames(const std::deque<FeatureRecord>& frame_sequence) const;
    // x, y, z of the attention point and the distance term -> the feature.
    Feature calculate_angle(const std::array<double, 4>& value) const;
    bool check_if_static(const GestureTrace& diff_feature) const { return vexmoro::check_if_static(diff_feature); }
    SimilarityAnswer _check_similarity(const GestureTrace& diff_feature) const {
        return check_similarity(diff_feature, _trace, _threshold, _gesture_name);
    }

    int64_t _timer = 0;
    std::string config_path;
    std::string action_type;
    std::string _gesture_name;
    std::string _gesture_type;
    std::string _left_hand_name;
    std::string _right_hand_name;
    double _camera_w_h_ratio;
    std::string _phrase;
    std::string _attention_point;
    Value _test_mode;
    bool _two_hands_flag = false;
    GestureTrace _trace;
    bool _audio_flag = false;
    double _window_size = 0;
    int _threshold = 5;
    int key_frames_number = KEY_FRAMES_NUMBER;
    std::deque<FeatureRecord> _frame_buffer;
    double window_step = 0;
    std::vector<int> _samples;
    double _time_setting = 0;

private:
    // The live record of this frame and the gesture visited last; false when a hand lacks a
    // landmark the feature needs (the frame is skipped).
    bool _live_record(FeatureRecord& record, GesturePtr& last) const;
    // Records a comparison needs: the window, taken up to whole records.
    std::size_t _records_needed() const;
    // Fires the trigger and pauses every customized gesture event; a gesture being tried out also
    // shows its notice, which does not hold the frame loop.
    void _fire(const GesturePtr& last);

private:
    TryingOut& _trying_out;
    // "triggered": at the attention point for the action type "Point", without arguments otherwise.
    Trigger<double, double> _triggered_at;
    Trigger<> _triggered;
};

}  // namespace vexmoro
