// The program run on hostile data files, as a damaged disk, a careless editor or a malicious file
// would leave them: it ends with one clear message and the right exit status, never crashes, and
// leaves every data file as it should be: the bytes, mode, owner and group, links and inodes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "support/data_root.hpp"
#include "support/program_process.hpp"
#include "support/program_runner.hpp"

using namespace vexmoro::testing;
using vexmoro::Value;
namespace fs = std::filesystem;

namespace {

// What the data folder holds, entry by entry (hidden ones too), as lstat and the content see it.
struct Entry {
    std::string bytes;          // a file's content; for a link, the content of what it leads to
    unsigned mode = 0;          // permission bits of the file (of the link's target)
    unsigned uid = 0, gid = 0;  // of the file (of the link's target)
    std::string link_to;        // a symbolic link's text; empty for anything else
    unsigned long inode = 0;    // of the entry itself
    unsigned long file_inode = 0;  // of the file it is or leads to
};
using Folder = std::map<std::string, Entry>;

Folder folder_state(const std::string& dir) {
    Folder folder;
    for (const auto& item : fs::directory_iterator(dir)) {
        Entry e;
        struct stat own {}, file {};
        ::lstat(item.path().c_str(), &own);
        e.inode = own.st_ino;
        if (S_ISLNK(own.st_mode)) e.link_to = fs::read_symlink(item.path()).string();
        if (::stat(item.path().c_str(), &file) == 0) {
            e.mode = file.st_mode & 07777;
            e.uid = file.st_uid;
            e.gid = file.st_gid;
            e.file_inode = file.st_ino;
            // A file beyond any the program reads (a sparse one) stands as its size.
            if (S_ISREG(file.st_mode))
                e.bytes = file.st_size <= (std::intmax_t{1} << 30) ? read_text(item.path())
                                                                   : std::to_string(file.st_size) + " bytes";
        }
        folder[item.path().filename().string()] = e;
    }
    return folder;
}

std::string describe(const std::string& bytes) {
    return bytes.size() <= 300 ? bytes : std::to_string(bytes.size()) + " bytes beginning " + bytes.substr(0, 100);
}

// `after` against `expected`; the files in `saved` must hold their expected content in a new
// file (an atomic save), all others the very same file.
void expect_folder(const Folder& after, const Folder& expected, const std::set<std::string>& saved) {
    std::set<std::string> names;
    for (const auto& [name, e] : after) names.insert(name);
    for (const auto& [name, e] : expected) names.insert(name);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        auto a = after.find(name), x = expected.find(name);
        if (a == after.end() || x == expected.end()) {
            ADD_FAILURE() << (a == after.end() ? "missing after the run" : "left after the run");
            continue;
        }
        EXPECT_TRUE(a->second.bytes == x->second.bytes)
            << "content " << describe(a->second.bytes) << "\nexpected " << describe(x->second.bytes);
        EXPECT_EQ(a->second.mode, x->second.mode);
        EXPECT_EQ(a->second.uid, x->second.uid);
        EXPECT_EQ(a->second.gid, x->second.gid);
        EXPECT_EQ(a->second.link_to, x->second.link_to);
        EXPECT_EQ(a->second.inode == x->second.inode, a->second.link_to.size() > 0 || !saved.count(name));
        EXPECT_EQ(a->second.file_inode == x->second.file_inode, !saved.count(name));
    }
}

constexpr int kFailed = 1;

// How a run ends.
enum class Ends {
    AtLoad,            // the failure comes while loading: no "VX Exception Stopped"
    AtStart,           // the failure comes while starting: "VX Exception Stopped"
    Normally,          // the system runs until its window is closed, then ends with status 0
    AtCloseWithError,  // it runs until its window is closed, then fails ("VX Exception Stopped")
};

struct Case {
    const char* name;
    // Prepares the data folder (the common set-up is done) and returns the one failure the
    // program must report, as the last line on stderr ("" when it ends normally).
    std::function<std::string(ScopedDataRoot&)> prepare;
    Ends ends = Ends::AtLoad;
    // How the folder must look afterwards, from how it looked before; the names of the files
    // that a save must have replaced go into `saved`.
    std::function<void(const ScopedDataRoot&, Folder&, std::set<std::string>& saved)> expect = nullptr;
};

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The configuration as the program saves it when the only change is the camera probe's list of
// sources: no camera answers here, so a listed source is replaced by the empty list.
std::string config_after_probe(const std::string& before) {
    Value doc = vexmoro::parse_json(before);
    doc["general"]["camera"].as_map().set("suggested_sources", Value::list());
    return vexmoro::dump_json(doc);
}

void make_config_change(ScopedDataRoot& root) {
    root.set_config("general/camera/suggested_sources", Value::list({Value(7)}));
}

void expect_probe_saved(const ScopedDataRoot&, Folder& folder, std::set<std::string>& saved) {
    folder["config.json"].bytes = config_after_probe(folder["config.json"].bytes);
    saved.insert("config.json");
}

// The parser's reason, then what to do: the folder is read and written directly, with no shipped
// file behind it.
std::string value_error_in(const ScopedDataRoot& root, const std::string& file, const std::string& what) {
    return "ValueError: " + root.file(file) + ": " + what + "; mend the file";
}

// The place of a byte in a text as the reader names it.
std::string place(const std::string& text, std::size_t offset) {
    std::size_t line = 1, line_start = 0;
    for (std::size_t k = 0; k < offset; ++k)
        if (text[k] == '\n') {
            ++line;
            line_start = k + 1;
        }
    return "line " + std::to_string(line) + " column " + std::to_string(offset - line_start + 1) + " (char " +
           std::to_string(offset) + ")";
}

// The configuration with one more member at its end; `offset` becomes the place where it begins.
std::string config_with(ScopedDataRoot& r, const std::string& member, std::size_t& offset) {
    std::string text = r.read_file("config.json");
    text = text.substr(0, text.rfind('}')) + ",\n    " + member + "\n}";
    offset = text.size() - member.size() - 2;
    r.write_file("config.json", text);
    return text;
}

const std::string kSyntaxError = "Invalid JSON, syntax error while parsing value - ";

// The start mode holds one event, "probe", of this entry.
void use_probe_event(ScopedDataRoot& r, const std::string& entry) {
    r.write_file("events.json", "{\"probe\": " + entry + "}");
    r.set("mode_controller.json", "modes/empty", Value::list({Value("probe")}));
}

void make_fifo(const std::string& path) { EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; }
void link_to_dev_zero(const std::string& path) { fs::create_symlink("/dev/zero", path); }
void make_folder(const std::string& path) { fs::create_directory(path); }

// Records the gesture "swipe" (its trace customize_gestures/swipe.json) and starts in its mode.
void start_with_a_recorded_gesture(ScopedDataRoot& r) {
    const ProgramEnd recorded = run_program_with({"record-gesture", "--video", VEXMORO_FIXTURES "/customize/swipe_right.avi",
                                                  "--name", "swipe", "--phrase", "next please", "--action", "Right"});
    EXPECT_TRUE(recorded.exited_with(0)) << recorded.how() << "\n" << recorded.out << recorded.err;
    r.set("mode_controller.json", "current_mode", Value("customize"));
}

// Puts what `make` makes in the place of a data file; the line that refuses it.
std::string special_in_place(ScopedDataRoot& r, const std::string& file, void (*make)(const std::string&),
                             const std::string& kind) {
    r.remove_file(file);
    make(r.file(file));
    return "OSError: Cannot read " + r.file(file) + ": it is " + kind + ", not a regular file";
}

const Case kCases[] = {
    {"truncated", [](ScopedDataRoot& r) {
         r.write_file("events.json", "{\"probe\": {\"type\": ");
         return value_error_in(r, "events.json", kSyntaxError + "unexpected end of input; expected '[', '{', or a "
                                                 "literal: line 1 column 20 (char 19)");
     }},
    {"empty", [](ScopedDataRoot& r) {
         r.write_file("config.json", "");
         return value_error_in(r, "config.json", kSyntaxError + "unexpected end of input; expected '[', '{', or a "
                                                 "literal: line 1 column 1 (char 0)");
     }},
    {"not_json", [](ScopedDataRoot& r) {
         r.write_file("gestures.json", "head: smile");
         return value_error_in(r, "gestures.json", kSyntaxError + "invalid literal: line 1 column 1 (char 0)");
     }},
    {"top_level_list", [](ScopedDataRoot& r) {
         r.write_file("mode_controller.json", "[\"empty\"]");
         return "TypeError: " + r.file("mode_controller.json") + ": the top of a data file must be a map, not list";
     }},
    {"member_of_wrong_type", [](ScopedDataRoot& r) {
         r.set("mode_controller.json", "current_mode", Value(5));
         return "TypeError: " + r.file("mode_controller.json") + ": current_mode must be a string, not 5";
     }, Ends::AtStart},
    // A member of the wrong kind, at any level of the three files that make the modes, names the
    // file, its place and what it must be.
    {"list_in_a_mode", [](ScopedDataRoot& r) {
         r.set("mode_controller.json", "modes/empty", Value::list({Value::list({Value("probe")})}));
         return "TypeError: " + r.file("mode_controller.json") + ": modes/empty/0 must be a string, not a list";
     }},
    {"number_as_the_order", [](ScopedDataRoot& r) {
         r.set("mode_controller.json", "iteration_order", Value(3));
         return "TypeError: " + r.file("mode_controller.json") + ": iteration_order must be an object, not 3";
     }, Ends::AtStart},
    {"number_as_an_event_type", [](ScopedDataRoot& r) {
         use_probe_event(r, R"({"type": 5, "args": {}, "triggers": {}, "bodypart_names_to_type": {"head": "head"}})");
         return "TypeError: " + r.file("events.json") + ": probe/type must be a string, not 5";
     }, Ends::AtStart},
    {"number_as_an_argument", [](ScopedDataRoot& r) {
         use_probe_event(r, R"({"type": "SpeechEvent", "args": {"phrase": 5}, "triggers": {},
                                "bodypart_names_to_type": {"speech": "speech"}})");
         return "TypeError: " + r.file("events.json") + ": probe/args/phrase: expected str, got int";
     }, Ends::AtStart},
    {"text_as_a_trigger_pair", [](ScopedDataRoot& r) {
         use_probe_event(r, R"({"type": "SmilingEvent", "args": {}, "triggers": {"click": "DesktopMouse"},
                                "bodypart_names_to_type": {"head": "head"}})");
         return "TypeError: " + r.file("events.json") + ": probe/triggers/click must be a list, not \"DesktopMouse\"";
     }, Ends::AtStart},
    {"list_as_a_module", [](ScopedDataRoot& r) {
         r.set("gestures.json", "eye", Value::list());
         return "TypeError: " + r.file("gestures.json") + ": eye must be an object, not a list";
     }, Ends::AtStart},
    {"number_as_a_state", [](ScopedDataRoot& r) {
         r.set("gestures.json", "head/smiling_gesture/smiling", Value(1));
         return "TypeError: " + r.file("gestures.json") + ": head/smiling_gesture/smiling must be true or false, not 1";
     }, Ends::AtStart},
    // A text among numbers, in a list or where the nose box's size is, is named where it is read;
    // the box is drawn only with numbers.
    {"text_as_a_spacing_level", [](ScopedDataRoot& r) {
         Value levels = r.read_json("config.json")["handlers"]["aoi"]["spacing_levels"].deep_copy();
         levels.as_list()[1] = Value("wide");
         r.set_config("handlers/aoi/spacing_levels", levels);
         r.set("mode_controller.json", "modes/empty", Value::list({Value("nose_pointer")}));
         return "TypeError: " + r.file("config.json") + ": handlers/aoi/spacing_levels/1 must be a number, not \"wide\"";
     }, Ends::AtStart},
    {"text_as_the_nose_box_size", [](ScopedDataRoot& r) {
         r.set_config("events/nose_tracking/nose_box_percentage_size", Value("small"));
         r.set("mode_controller.json", "modes/empty", Value::list({Value("move_nose_box_by_voice")}));
         return "TypeError: " + r.file("config.json") +
                ": events/nose_tracking/nose_box_percentage_size must be a number, not \"small\"";
     }, Ends::AtStart},
    // The camera's size has a range: a picture of it is made before any camera answers.
    {"camera_width_beyond_the_range", [](ScopedDataRoot& r) {
         r.set_config("general/camera/camera_w", Value(100000));
         return "ValueError: " + r.file("config.json") +
                ": general/camera/camera_w must be a whole number from 32 to 7680, not 100000";
     }, Ends::AtLoad},
    {"camera_width_largest", [](ScopedDataRoot& r) {
         r.set_config("general/camera/camera_w", Value(static_cast<long long>(INT64_MAX)));
         return "ValueError: " + r.file("config.json") +
                ": general/camera/camera_w must be a whole number from 32 to 7680, not 9223372036854775807";
     }, Ends::AtLoad},
    {"camera_height_negative", [](ScopedDataRoot& r) {
         r.set_config("general/camera/camera_h", Value(-480));
         return "ValueError: " + r.file("config.json") +
                ": general/camera/camera_h must be a whole number from 24 to 4320, not -480";
     }, Ends::AtLoad},
    {"camera_height_zero", [](ScopedDataRoot& r) {
         r.set_config("general/camera/camera_h", Value(0));
         return "ValueError: " + r.file("config.json") + ": general/camera/camera_h must be a whole number from 24 to 4320, not 0";
     }, Ends::AtLoad},
    {"deep_events", [](ScopedDataRoot& r) {
         r.write_file("events.json", "{\"probe\": " + nested(100000) + "}");
         return value_error_in(r, "events.json", "nesting deeper than 500 levels: line 1 column 510 (char 509)");
     }},
    {"deep_modes", [](ScopedDataRoot& r) {
         r.write_file("mode_controller.json", "{\"modes\": {\"x\": " + nested(100000) + "}}");
         return value_error_in(r, "mode_controller.json", "nesting deeper than 500 levels: line 1 column 515 (char 514)");
     }},
    {"deep_config", [](ScopedDataRoot& r) {
         std::size_t at = 0;
         const std::string text = config_with(r, "\"deep\": " + nested(100000), at);
         return value_error_in(r, "config.json", "nesting deeper than 500 levels: " + place(text, at + 8 + 499));
     }},
    {"integer_beyond_64_bits", [](ScopedDataRoot& r) {
         std::size_t at = 0;
         const std::string text = config_with(r, "\"big\": 123456789012345678901234567890", at);
         return value_error_in(r, "config.json", "integer 123456789012345678901234567890 does not fit in 64 bits: " +
                                                     place(text, at + 7));
     }},
    {"list_where_a_number_is", [](ScopedDataRoot& r) {
         r.set_config("general/camera/camera_w", Value::list({Value(640)}));
         return "TypeError: " + r.file("config.json") + ": general/camera/camera_w must be a whole number, not a list";
     }},
    {"nan_where_an_integer_is", [](ScopedDataRoot& r) {
         r.set_config("general/camera/camera_nr", Value(std::nan("")));
         return "ValueError: " + r.file("config.json") + ": general/camera/camera_nr must be a whole number, not NaN";
     }},
    {"number_where_settings_are", [](ScopedDataRoot& r) {
         r.set_config("general/camera", Value(5));
         return "TypeError: " + r.file("config.json") + ": general/camera must be an object, not 5";
     }},
    {"number_where_a_text_is", [](ScopedDataRoot& r) {
         r.set_config("general/view/window_name", Value(7));
         return "TypeError: " + r.file("config.json") + ": general/view/window_name must be a string, not 7";
     }, Ends::AtStart},
    {"huge_float_and_nan", [](ScopedDataRoot& r) {
         std::size_t at = 0;
         config_with(r, "\"far\": [1e400, -1e400, NaN]", at);
         return std::string();
     }, Ends::Normally},
    {"invalid_utf8", [](ScopedDataRoot& r) {
         r.write_file("gestures.json", "{\"head\": {\"caf\xE9\": {\"smile\": true}}}");
         return value_error_in(r, "gestures.json", "Invalid JSON, syntax error while parsing object key - invalid "
                                                   "string: ill-formed UTF-8 byte: line 1 column 16 (char 15)");
     }},
    {"byte_order_mark", [](ScopedDataRoot& r) {
         r.write_file("config.json", "\xEF\xBB\xBF" + r.read_file("config.json"));
         return std::string();
     }, Ends::Normally},
    {"fifty_megabytes", [](ScopedDataRoot& r) {
         std::string padding = "\"padding\": {";
         for (int i = 0; padding.size() < 50'000'000; ++i)
             padding += (i ? ",\n        \"" : "\n        \"") + std::to_string(i) + "\": \"" + std::string(60, 'x') + "\"";
         std::size_t at = 0;
         config_with(r, padding + "}", at);
         return std::string();
     }, Ends::Normally},
    // What is no regular file, or is beyond the size a data file may have, is refused as it is
    // opened, without waiting for a writer or reading it; each data file once, of one kind or another.
    {"fifo_config", [](ScopedDataRoot& r) {
         return special_in_place(r, "config.json", make_fifo, "a FIFO");
     }},
    {"dev_zero_modes", [](ScopedDataRoot& r) {
         return special_in_place(r, "mode_controller.json", link_to_dev_zero, "a character device");
     }},
    {"folder_events", [](ScopedDataRoot& r) {
         return special_in_place(r, "events.json", make_folder, "a directory");
     }},
    {"fifo_gestures", [](ScopedDataRoot& r) {
         return special_in_place(r, "gestures.json", make_fifo, "a FIFO");
     }},
    {"fifo_keyboard", [](ScopedDataRoot& r) {
         r.set("mode_controller.json", "current_mode", Value("hand_keyboard"));
         return special_in_place(r, "in_air_keyboard.json", make_fifo, "a FIFO");
     }, Ends::AtStart},
    {"fifo_trace", [](ScopedDataRoot& r) {
         start_with_a_recorded_gesture(r);
         return special_in_place(r, "customize_gestures/swipe.json", make_fifo, "a FIFO");
     }, Ends::AtStart},
    // The models are read as the data files are: a FIFO or a device among the sample tables, the
    // label files or the networks is refused and named, not waited on.
    {"fifo_pose_samples", [](ScopedDataRoot& r) {
         r.set("mode_controller.json", "current_mode", Value("body_exercise"));
         return special_in_place(r, "ml_models/body/no_equipment/squat_down.csv", make_fifo, "a FIFO");
     }, Ends::AtStart},
    {"fifo_handedness", [](ScopedDataRoot& r) {
         r.set("mode_controller.json", "current_mode", Value("hand_mouse"));
         return special_in_place(r, "ml_models/hand/handedness.txt", make_fifo, "a FIFO");
     }, Ends::AtStart},
    {"dev_zero_palm_network", [](ScopedDataRoot& r) {
         r.set("mode_controller.json", "current_mode", Value("hand_mouse"));
         return special_in_place(r, "ml_models/hand/palm_detection_full.onnx", link_to_dev_zero, "a character device");
     }, Ends::AtStart},
    {"fifo_face_model", [](ScopedDataRoot& r) {
         r.set("mode_controller.json", "current_mode", Value("nose_pointer"));
         return special_in_place(r, "ml_models/head/shape_predictor_68_face_landmarks.dat", make_fifo, "a FIFO");
     }, Ends::AtStart},
    // A setting that names a model folder is a name: a number there is named as the wrong kind,
    // not looked for as a folder.
    {"number_as_the_language", [](ScopedDataRoot& r) {
         r.set_config("modules/speech/language", Value(7));
         return "TypeError: " + r.file("config.json") + ": modules/speech/language must be a string, not 7";
     }},
    // A refusal of a name the files give names the file and the place there; the texts of the
    // registry and the dispatcher stay as they are after it.
    {"trigger_the_event_lacks", [](ScopedDataRoot& r) {
         use_probe_event(r, R"({"type": "SmilingEvent", "args": {}, "triggers": {"jump": ["AOIMouse", "left_click"]},
                                "bodypart_names_to_type": {"head": "head"}})");
         return "RuntimeError: " + r.file("events.json") +
                ": probe/triggers: Unable to add trigger to event. jump not defined in event class.";
     }, Ends::AtStart},
    {"body_part_the_event_lacks", [](ScopedDataRoot& r) {
         use_probe_event(r, R"({"type": "SmilingEvent", "args": {}, "triggers": {}, "bodypart_names_to_type": {"head": "eye"}})");
         return "RuntimeError: " + r.file("events.json") + ": probe/bodypart_names_to_type: Unable to add bodypart names "
                "to event. {'head'} expected, but {'eye'} given";
     }, Ends::AtStart},
    {"function_the_trigger_cannot_call", [](ScopedDataRoot& r) {
         use_probe_event(r, R"({"type": "SmilingEvent", "args": {}, "bodypart_names_to_type": {"head": "head"},
                                "triggers": {"click": ["CustomizeGestureNotification", "notify_audio_flag"]}})");
         return "TypeError: " + r.file("events.json") + ": Unable to bind trigger click of event probe to "
                "CustomizeGestureNotification.notify_audio_flag: notify_audio_flag() missing 1 required positional argument";
     }, Ends::AtStart},
    {"number_as_the_gesture_states", [](ScopedDataRoot& r) {
         use_probe_event(r, R"({"type": "GesturesActiveEvent", "args": {"desired_gesture_states": {"dom_hand": 5}},
                                "triggers": {}, "bodypart_names_to_type": {"Right": "dom_hand"}})");
         return "TypeError: " + r.file("events.json") + ": probe/args/desired_gesture_states/dom_hand: "
                "desired_gesture_states['dom_hand'] must be a map, not int";
     }, Ends::AtStart},
    {"number_as_a_key_combination", [](ScopedDataRoot& r) {
         use_probe_event(r, R"({"type": "SpeechEvent", "args": {"phrase": "go", "hotkey_combo": 5}, "triggers": {},
                                "bodypart_names_to_type": {"speech": "speech"}})");
         return "TypeError: " + r.file("events.json") +
                ": probe/args/hotkey_combo: hotkey_combo must be a list of key names, not int";
     }, Ends::AtStart},
    {"module_name_with_a_nul", [](ScopedDataRoot& r) {
         std::string text = r.read_file("gestures.json");
         text.replace(text.find("\"head\":"), 7, "\"head\\u0000\":");
         r.write_file("gestures.json", text);
         use_probe_event(r, R"({"type": "SmilingEvent", "args": {}, "triggers": {}, "bodypart_names_to_type": {"head": "head"}})");
         return "KeyError: " + r.file("gestures.json") +
                ": 'head\\x00' is not a module (the modules are hand, speech, body, head, eye)";
     }, Ends::AtStart},
    {"start_mode_unknown", [](ScopedDataRoot& r) {
         r.set("mode_controller.json", "current_mode", Value("no_such_mode"));
         return "KeyError: " + r.file("mode_controller.json") + ": current_mode must be one of the modes, not \"no_such_mode\"";
     }, Ends::AtStart},
    {"start_mode_traversing", [](ScopedDataRoot& r) {
         r.set("mode_controller.json", "current_mode", Value("../empty"));
         return "KeyError: " + r.file("mode_controller.json") + ": current_mode must be one of the modes, not \"../empty\"";
     }, Ends::AtStart},
    {"no_modes", [](ScopedDataRoot& r) {
         r.set("mode_controller.json", "modes", Value::map());
         return "KeyError: " + r.file("mode_controller.json") +
                ": modes is empty: it must hold at least the mode that current_mode names, \"empty\"";
     }, Ends::AtStart},
    {"event_the_events_file_lacks", [](ScopedDataRoot& r) {
         r.set("mode_controller.json", "modes/empty", Value::list({Value("no_such_event")}));
         return "KeyError: " + r.file("mode_controller.json") + ": modes/empty names the event \"no_such_event\", which " +
                r.file("events.json") + " lacks";
     }, Ends::AtStart},
    {"text_in_a_trace", [](ScopedDataRoot& r) {
         start_with_a_recorded_gesture(r);
         r.write_file("customize_gestures/swipe.json", R"({"Right": [[1, 2, 3], [1, "x", 3]]})");
         return "TypeError: " + r.file("customize_gestures/swipe.json") + ": Right/1/1 must be a number, not \"x\"";
     }, Ends::AtStart},
    {"terabyte_config", [](ScopedDataRoot& r) {
         fs::resize_file(r.file("config.json"), std::uintmax_t{1} << 40);  // sparse: no room taken
         return "OSError: Cannot read " + r.file("config.json") + ": it holds more than the 64 MiB a data file may hold";
     }},
    {"missing", [](ScopedDataRoot& r) {
         r.remove_file("events.json");
         return "FileNotFoundError: Missing data file: " + r.file("events.json");
     }},
    {"read_only_unchanged", [](ScopedDataRoot& r) {
         fs::permissions(r.file("config.json"), fs::perms(0444));
         return std::string();
     }, Ends::Normally},
    {"read_only_changed", [](ScopedDataRoot& r) {
         make_config_change(r);
         fs::permissions(r.file("config.json"), fs::perms(0444));
         return "OSError: Cannot write " + r.file("config.json") + ": Permission denied";
     }, Ends::AtCloseWithError},
    {"symlinked", [](ScopedDataRoot& r) {
         make_config_change(r);
         fs::rename(r.file("config.json"), r.root() + "/real_config.json");
         fs::create_symlink("../real_config.json", r.file("config.json"));
         return std::string();
     }, Ends::Normally, [](const ScopedDataRoot& r, Folder& folder, std::set<std::string>& saved) {
         expect_probe_saved(r, folder, saved);
         EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(r.root() + "/real_config.json")));
     }},
    {"hard_linked", [](ScopedDataRoot& r) {
         make_config_change(r);
         fs::create_hard_link(r.file("config.json"), r.root() + "/config_backup.json");
         return std::string();
     }, Ends::Normally, [](const ScopedDataRoot& r, Folder& folder, std::set<std::string>& saved) {
         const std::string old = folder["config.json"].bytes;
         expect_probe_saved(r, folder, saved);
         // The atomic rename wins: the other name keeps the old content.
         EXPECT_EQ(read_text(r.root() + "/config_backup.json"), old);
     }},
    {"owner_group_mode", [](ScopedDataRoot& r) {
         make_config_change(r);
         if (::geteuid() == 0) {
             EXPECT_EQ(::chown(r.file("config.json").c_str(), 12345, 23456), 0);
         }
         fs::permissions(r.file("config.json"), fs::perms(0640));
         return std::string();
     }, Ends::Normally, expect_probe_saved},
    {"leftover_temporaries", [](ScopedDataRoot& r) {
         r.write_file(".config.json.tmp", "{\"half");
         r.write_file(".mode_controller.json.tmp", "");
         r.write_file(".events.json.tmp", "{}");
         return std::string();
     }, Ends::Normally, [](const ScopedDataRoot&, Folder& folder, std::set<std::string>&) {
         folder.erase(".config.json.tmp");
         folder.erase(".mode_controller.json.tmp");
         folder.erase(".events.json.tmp");
     }},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HostileDataFile : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (!have_display()) GTEST_SKIP() << "needs an X display (tools/test.sh starts one)";
        start_in_an_empty_mode(root_, window_name_);
    }

    ScopedDataRoot root_;
    const std::string window_name_ = "Vexmoro hostile " + std::string(GetParam().name) + " " + std::to_string(::getpid());
};

TEST_P(HostileDataFile, OneClearMessageAndTheFilesAsTheyShouldBe) {
    const Case& c = GetParam();
    const std::string message = c.prepare(root_);
    const Folder before = folder_state(root_.data_dir());
    const bool runs = c.ends == Ends::Normally || c.ends == Ends::AtCloseWithError;
    // A cap far above what the program needs (1.5 GB of address space), for a reader without end.
    Outcome o = run_program(root_, runs ? press_escape_in(window_name_) : "", std::size_t{8} << 20);

    EXPECT_NE(o.status, 124) << "timed out";
    EXPECT_EQ(o.status, c.ends == Ends::Normally ? 0 : kFailed) << "(a crash?)\n" << o.err;
    if (c.ends == Ends::Normally) {
        EXPECT_NE(o.out.find("VX Stopped\n"), std::string::npos) << o.out;
        EXPECT_EQ(failure_lines(o.err), std::vector<std::string>{}) << o.err;
    } else {
        // Exactly one failure is reported, on the last line.
        EXPECT_EQ(failure_lines(o.err), std::vector<std::string>{message}) << o.err;
        EXPECT_EQ(o.err.substr(o.err.size() - message.size() - 1), message + "\n") << o.err;
        EXPECT_EQ(o.out.find("VX Exception Stopped\n") != std::string::npos, c.ends != Ends::AtLoad) << o.out;
    }
    Folder expected = before;
    std::set<std::string> saved;
    if (c.expect) c.expect(root_, expected, saved);
    expect_folder(folder_state(root_.data_dir()), expected, saved);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileDataFile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A data folder named with what a terminal would act on (an escape sequence, a new line, a
// right-to-left override) is named escaped, on the one line of the refusal.
TEST(HostileDataFolderName, IsShownEscapedOnOneLine) {
    ScopedDataRoot root;
    const std::string folder = root.root() + "/in\x1b[31m\nside\xe2\x80\xae";
    const std::string shown = root.root() + "/in\\x1b[31m\\nside\\u202e";
    fs::create_directory_symlink(root.data_dir(), folder);
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { special_in_place(root, "config.json", make_fifo, "a FIFO"); },
         "OSError: Cannot read " + shown + "/config.json: it is a FIFO, not a regular file"},
        {[&] { root.write_file("events.json", "{\"probe\": {\"type\": "); },
         "ValueError: " + shown + "/events.json: " + kSyntaxError +
             "unexpected end of input; expected '[', '{', or a literal: line 1 column 20 (char 19); mend the file"},
    };
    for (const auto& [prepare, line] : cases) {
        const std::string config = root.read_file("config.json");
        prepare();
        const ProgramEnd end = run_program_with({"--data", folder, "--hidden"}, {{"DISPLAY", ""}}, 60);
        EXPECT_TRUE(end.exited_with(kFailed)) << end.how();
        EXPECT_EQ(failure_lines(end.err), std::vector<std::string>{line}) << end.err;
        EXPECT_EQ(end.err.find('\x1b'), std::string::npos) << end.err;
        root.remove_file("config.json");
        root.write_file("config.json", config);
    }
}

}  // namespace
