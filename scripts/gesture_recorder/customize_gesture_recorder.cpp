/*
 * Turns a video file into a gesture description: the primitives a hand holds throughout and a
 * motion trace of one landmark. record_gesture_from_file runs the steps in order: names are
 * checked, frames read and mirrored, state reset, landmarks collected, and the two results worked
 * out and passed to write_into_file. The steps share members: _read_video sets the aspect ratio
 * that extract_feature needs, and collect_frames fills the per-hand positions for
 * get_static_gesture and the per-frame records for extract_key_frames. A video that fails a check
 * raises a RECORD ERROR before write_into_file is reached.
 */
#include "gesture_recorder/customize_gesture_recorder.hpp"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "common/errors.hpp"
#include "common/file_kind.hpp"
#include "common/file_save.hpp"
#include "core/raw_data.hpp"
#include "hand_module/hand_landmark_detector.hpp"
#include "hand_module/hand_position.hpp"
#include "tools/json_editors/data_file.hpp"
#include "tools/json_editors/event_editor.hpp"
#include "tools/json_editors/gesture_editor.hpp"
#include "tools/json_editors/json_editor.hpp"
#include "tools/json_editors/mode_editor.hpp"

namespace vexmoro {

namespace {

GeneralError record_error(const std::string& text) { return GeneralError("RECORD ERROR: " + text); }

// The body parts a recording of `bodypart` ("Left", "Right" or "Both") records.
std::vector<std::string> body_parts_of(const std::string& bodypart) {
    // Left comes first for Both, and this order carries through the position lists and the
    // records. Any other text is passed on as a single name.
    return bodypart == "Both" ? std::vector<std::string>{"Left", "Right"} : std::vector<std::string>{bodypart};
}

// The hands that a video without them lacked.
std::string hands_not_found(const std::string& bodypart) {
    return bodypart == "Both" ? "The two hands were not found" : "No " + bodypart + " hand was found";
}

}  // namespace

// The folder is made with the first trace file written into it, so that a refused recording
// leaves nothing behind.
CustomizeGestureRecorder::CustomizeGestureRecorder()
    : customize_gesture_dir(DataFile("customize_gestures").path()) {}

CustomizeGestureRecorder::~CustomizeGestureRecorder() = default;

void CustomizeGestureRecorder::set_detector_factory(std::function<std::unique_ptr<LandmarkDetector>()> factory) {
    detector_factory = std::move(factory);
}

const std::vector<std::pair<std::string, std::pair<std::string, std::string>>>&
CustomizeGestureRecorder::events_to_triggers_dict() {
    // A vector keeps the listed order, which a map would sort.
    static const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> table = {
        {"Double Click", {"AOIMouse", "double_click"}},   {"Zoom", {"AOIMouse", "zoom"}},
        {"Scroll", {"AOIMouse", "scroll"}},               {"Point", {"AOIMouse", "move_cursor"}},
        {"Up", {"Keyboard", "up_arrow_press"}},           {"Down", {"Keyboard", "down_arrow_press"}},
        {"Right", {"Keyboard", "right_arrow_press"}},     {"Left", {"Keyboard", "left_arrow_press"}},
        {"Delete", {"Keyboard", "delete_press"}},
    };
    return table;
}

// ---- Recording ----

std::vector<cv::Mat> CustomizeGestureRecorder::_read_video(const std::string& file_path) {
    // A path that names nothing is left to the capture, which also reads numbered image sequences.
    struct stat status {};
    // stat follows links, so a link to a regular file passes, while a folder or a pipe is refused
    // before the capture tries it.
    if (::stat(file_path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        throw record_error("The video file is " + special_file_kind(status.st_mode) + ", not a regular file: " + file_path);
    // Video files only, as the --video camera reads them: the other back ends would take the path
    // for a device or a stream, and each says on the console why it could not.
    cv::VideoCapture capture(file_path, cv::CAP_FFMPEG);
    if (!capture.isOpened()) throw record_error("The video file cannot be opened: " + file_path);
    const double rate = capture.get(cv::CAP_PROP_FPS);
    const double width = capture.get(cv::CAP_PROP_FRAME_WIDTH), height = capture.get(cv::CAP_PROP_FRAME_HEIGHT);
    // Written as a negated comparison so that NaN is refused too; a rate below 1 would become 0 in
    // the cast below, which cuts off the fraction (29.97 becomes 29).
    if (!(rate >= 1)) throw record_error("The video reports no frame rate: " + file_path);
    if (!(width > 0 && height > 0)) throw record_error("The video reports no frame size: " + file_path);
    fps = static_cast<int64_t>(rate);
    camera_w_h_ratio = width / height;
    std::vector<cv::Mat> frames;
    for (cv::Mat frame; capture.read(frame);) {
        // A new Mat for each frame, because copying a Mat shares its pixels: with one reused
        // buffer, the stored frames would all show the last image. Flip code 1 swaps left and
        // right.
        cv::Mat mirrored;
        cv::flip(frame, mirrored, 1);
        frames.push_back(mirrored);
    }
    capture.release();
    if (frames.empty()) throw record_error("The video holds no frames: " + file_path);
    return frames;
}

// Must run before collect_frames, which needs the detector and one position list per hand.
// Clearing the lists and the sequence lets one recorder take several recordings. The editors are
// kept as pointers, so they must outlive their use by later steps.
void CustomizeGestureRecorder::set_recorder(const std::string& type, const std::string& bodypart,
                                            GestureEditor& gestures, ModeEditor& modes, EventEditor& events) {
    gesture_editor = &gestures;
    mode_editor = &modes;
    event_editor = &events;
    gesture_type = type;
    bodypart_name = bodypart;
    if (type == "hand") {
        landmark_detector = detector_factory ? detector_factory() : std::make_unique<HandLandmarkDetector>();
    }
    body_part_name_list = body_parts_of(bodypart);
    hand_position_features.clear();
    for (const auto& name : body_part_name_list) hand_position_features.push_back({name, {}});
    gesture_sequence.clear();
}

// Runs each frame through the detector and returns the number of losses, counted per hand. A lost
// hand reuses its last landmarks, so a short gap leaves no hole in the sequence: seen, lost, seen
// gives three records and one loss. A hand lost before its first sighting drops the frame's
// record: lost, seen, seen gives two records and one loss.
int CustomizeGestureRecorder::collect_frames(const std::vector<cv::Mat>& frames) {
    int hand_loss_count = 0;
    std::map<std::string, LandmarkMapPtr> last_landmarks;
    for (const cv::Mat& frame : frames) {
        RawData frame_data;
        landmark_detector->get_raw_data(frame_data, frame);
        GestureLandmarkRecord record;
        bool loss_flag = false;
        for (auto& [name, positions] : hand_position_features) {
            LandmarkMapPtr detected = frame_data.get_data(name);
            if (!detected) {
                ++hand_loss_count;
                auto last = last_landmarks.find(name);
                if (last == last_landmarks.end()) {
                    // Not seen yet in this recording: the frame has no record.
                    loss_flag = true;
                    // For Both, a Left position already added for this frame stays in its list
                    // although the frame gets no record, so the lists and gesture_sequence can
                    // differ in length.
                    break;
                }
                detected = last->second;
            }
            record.push_back({name, std::make_shared<LandmarkMap>(*detected)});
            positions.push_back(std::make_shared<HandPosition>(detected));
            last_landmarks[name] = detected;
        }
        if (!loss_flag) gesture_sequence.push_back(std::move(record));
    }
    return hand_loss_count;
}

std::string CustomizeGestureRecorder::record_gesture_from_file(
    const std::string& file_path, const std::string& type, const std::string& bodypart, const std::string& gesture_tag,
    bool angle_change_flag, const std::string& phrase, const std::string& attention_point,
    const std::string& mouse_and_key_event, GestureEditor& gestures, ModeEditor& modes, EventEditor& events) {
    // The trace and the primitives are defined on hand landmarks only.
    if (type != "hand") throw record_error("Only hand gestures can be recorded, not " + Value(type).repr());
    // Names are checked first: a recording that could not be stored is refused before the video is read.
    _check_names(gesture_tag, phrase, type, body_parts_of(bodypart), gestures, modes, events);
    const std::vector<cv::Mat> frames = _read_video(file_path);
    set_recorder(type, bodypart, gestures, modes, events);
    const int hand_loss_count = collect_frames(frames);
    const auto frame_count = static_cast<int64_t>(frames.size());
    // frame_count is at least 1, since _read_video refuses an empty video. Exactly half is still
    // accepted: 50 losses in 100 frames pass, 51 do not. With Both, the losses of the two hands
    // add up, so 30 for each gives 0.6 and is refused.
    if (static_cast<double>(hand_loss_count) / static_cast<double>(frame_count) > 0.5) {
        throw record_error("You have to record the gesture again as MediaPipe cannot detect your hand!\n" +
                           hands_not_found(bodypart) + " in most of the video's frames: film " +
                           (bodypart == "Both" ? "both hands" : "the whole hand") + " in view and in good light");
    }
    const Value static_gesture = get_static_gesture(angle_change_flag);
    // With two hands, either hand without a held primitive is refused as well.
    for (const auto& [name, primitives] : static_gesture.as_map()) {
        (void)name;
        if (primitives.as_map().size() == 0) {
            throw record_error("You have to record the gesture again, please keep your gesture!");
        }
    }
    const GestureTrace key_frames_feature = extract_key_frames(attention_point);
    // The gesture in use is only looked for while the hand moves: a trace without motion would
    // never be recognised.
    if (check_if_static(key_frames_feature)) {
        throw record_error("The hand's " + attention_point + " hardly moves in the video, and a gesture is only "
                           "recognised while it moves: record it again, moving the hand");
    }
    // frame_count is the length of the whole video, including frames that got no record.
    return write_into_file(gesture_tag, key_frames_feature, static_gesture, frame_count, phrase, attention_point,
                           mouse_and_key_event);
}

// Keeps the primitives whose value never differs from the hand's first position. The values are
// optional: true, true, nullopt drops the primitive, while nullopt throughout is kept as false.
// With angle_change_flag, palm_facing_camera is left out from the start, so it is neither compared
// nor stored.
Value CustomizeGestureRecorder::get_static_gesture(bool angle_change_flag) const {
    Value static_gesture = Value::map();
    for (const auto& [name, positions] : hand_position_features) {
        Value benchmark_dict = Value::map();
        if (positions.empty()) {
            // The empty map makes record_gesture_from_file refuse the recording.
            static_gesture.as_map().set(name, benchmark_dict);
            continue;
        }
        const HandPosition& benchmark = *positions.front();
        std::vector<std::string> primitive_names;
        for (const auto& p : HandPosition::primitive_names()) {
            if (angle_change_flag && p == "palm_facing_camera") continue;
            primitive_names.push_back(p);
            benchmark_dict.as_map().set(p, Value(benchmark.get_primitive(p) == std::optional<bool>(true)));
        }
        for (std::size_t i = 1; i < positions.size(); ++i) {
            for (const auto& p : primitive_names) {
                if (benchmark.get_primitive(p) != positions[i]->get_primitive(p)) benchmark_dict.as_map().erase(p);
            }
        }
        static_gesture.as_map().set(name, benchmark_dict);
    }
    return static_gesture;
}

// ---- Gesture trace ----

GestureTrace CustomizeGestureRecorder::extract_key_frames(const std::string& attention_point) const {
    std::vector<const GestureLandmarkRecord*> key_frames;
    // The indexes are into gesture_sequence, where frames without a record are already left out;
    // at throws on an index past the end instead of reading beyond it.
    for (int i : key_frame_indexes(static_cast<double>(gesture_sequence.size()), key_frames_number)) {
        key_frames.push_back(&gesture_sequence.at(static_cast<std::size_t>(i)));
    }
    return extract_feature(key_frames, attention_point);
}

// Works out one feature per hand and key frame from the attention point, the wrist, middle_base
// and the aspect ratio, then lets translate_into_diff build the trace from the whole list. Frame
// order and hand order are kept.
GestureTrace CustomizeGestureRecorder::extract_feature(const std::vector<const GestureLandmarkRecord*>& key_frames,
                                                       const std::string& attention_point) const {
    std::vector<FeatureRecord> features;
    for (const GestureLandmarkRecord* frame : key_frames) {
        FeatureRecord record;
        for (const auto& [name, landmarks] : *frame) {
            const Landmark* wrist = landmarks->find("wrist");
            const Landmark* middle_base = landmarks->find("middle_base");
            if (!wrist) throw KeyError("'wrist'");
            if (!middle_base) throw KeyError("'middle_base'");
            // The name comes from the caller, so an unknown landmark ends here with an IndexError,
            // before write_into_file runs.
            const Landmark* point = landmarks->find(attention_point);
            if (!point) throw IndexError("the hand has no landmark " + Value(attention_point).repr());
            record.push_back({name, attention_feature(*point, *wrist, *middle_base, camera_w_h_ratio)});
        }
        features.push_back(std::move(record));
    }
    return translate_into_diff(features);
}

}  // namespace vexmoro
