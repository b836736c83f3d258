#pragma once
// The recorder of custom gestures: reads a video of one hand movement, finds the hand in every
// frame, and keeps the hand's landmarks (for the gesture trace) and its primitives (for the static
// hand shape held throughout). Registration then writes the gesture, its events, its two modes
// and the trace file through the control interface's editors.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "common/value.hpp"
#include "core/landmark.hpp"
#include "core/module.hpp"
#include "gesture_events/gesture_trace.hpp"

namespace vexmoro {

class GestureEditor;
class ModeEditor;
class EventEditor;
class HandPosition;

// Body-part name -> that hand's landmarks in one frame, "Left" before "Right".
using GestureLandmarkRecord = std::vector<std::pair<std::string, LandmarkMapPtr>>;

class CustomizeGestureRecorder {
public:
    // Makes the data folder's "customize_gestures" folder when it is missing.
    CustomizeGestureRecorder();
    ~CustomizeGestureRecorder();

    // Seam: the hand detector of each recording (default: the hand module's, with its models).
    void set_detector_factory(std::function<std::unique_ptr<LandmarkDetector>()> factory);

    // Records the video and registers the gesture; returns the registration's status text.
    // Failures of the recording itself are GeneralErrors whose text begins "RECORD ERROR: ".
    std::string record_gesture_from_file(const std::string& file_path, const std::string& gesture_type,
                                         const std::string& bodypart_name, const std::string& gesture_tag,
                                         bool angle_change_flag, const std::string& phrase,
                                         const std::string& attention_point, const std::string& mouse_and_key_event,
                                         GestureEditor& gesture_editor, ModeEditor& mode_editor,
                                         EventEditor& event_editor);

    void set_recorder(const std::string& gesture_type, const std::string& bodypart_name,
                      GestureEditor& gesture_editor, ModeEditor& mode_editor, EventEditor& event_editor);
    // Finds the hands in the frames (in order) and keeps their records; returns the lost count.
    int collect_frames(const std::vector<cv::Mat>& frames);
    // Per body part, the primitives whose state held in every usable frame, with that state.
    Value get_static_gesture(bool angle_change_flag) const;

    // ---- Gesture trace ----
    GestureTrace extract_key_frames(const std::string& attention_point) const;
    GestureTrace extract_feature(const std::vector<const GestureLandmarkRecord*>& key_frames,
                                 const std::string& attention_point) const;

    // ---- Registration ----
    std::string write_into_file(const std::string& gesture_tag, const GestureTrace& key_frames_feature,
                                const Value& static_gesture, int64_t frame_count, const std::string& phrase,
                                const std::string& attention_point, const std::string& mouse_and_key_event);
    Value create_customized_gesture_event(const std::string& gesture_tag, int64_t frame_count,
                                          const std::string& phrase, const std::string& attention_point,
                                          const std::string& mouse_and_key_event) const;
    static Value create_speech_gesture_event(const std::string& phrase, const std::string& speech_event_name);
    // Action name -> (handler, function) of the event's trigger "triggered".
    static const std::vector<std::pair<std::string, std::pair<std::string, std::string>>>& events_to_triggers_dict();

    std::string customize_gesture_dir;
    std::vector<GestureLandmarkRecord> gesture_sequence;
    int key_frames_number = KEY_FRAMES_NUMBER;
    std::string gesture_type;
    std::vector<std::string> body_part_name_list;
    std::string mode_name = "customize";
    std::string test_mode_name = "customize_gesture_calibration";
    std::string bodypart_name;
    double camera_w_h_ratio = 0;
    int64_t fps = 0;
    // Body-part name -> its hand position in each usable frame.
    std::vector<std::pair<std::string, std::vector<std::shared_ptr<HandPosition>>>> hand_position_features;

private:
    // Refuses a tag that is no plain file name, and a tag or phrase that names a gesture, event or
    // mode the data files hold already. `body_parts` are the hands recorded.
    void _check_names(const std::string& gesture_tag, const std::string& phrase, const std::string& type,
                      const std::vector<std::string>& body_parts, GestureEditor& gestures, ModeEditor& modes,
                      EventEditor& events) const;
    std::vector<cv::Mat> _read_video(const std::string& file_path);
    void _register(const std::string& gesture_tag, const GestureTrace& key_frames_feature,
                   const Value& static_gesture, int64_t frame_count, const std::string& phrase,
                   const std::string& attention_point, const std::string& mouse_and_key_event,
                   std::string& output_str, std::vector<std::function<void()>>& undo);

    GestureEditor* gesture_editor = nullptr;
    ModeEditor* mode_editor = nullptr;
    EventEditor* event_editor = nullptr;
    std::unique_ptr<LandmarkDetector> landmark_detector;
    std::function<std::unique_ptr<LandmarkDetector>()> detector_factory;
};

}  // namespace vexmoro
