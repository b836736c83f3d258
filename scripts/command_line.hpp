#pragma once
// The program's command line, read in the manner of Linux tools: a command word (none starts the
// system), long options as "--name value" or "--name=value", "--" before arguments that begin
// with "-". Only the form is checked here; what needs the data folder or the files is checked by
// the commands.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexmoro {

inline constexpr const char* kProgramName = "vexmoro_api";

// A command line the program cannot follow. what() is the reason, to print after the program's
// name; it may hold more lines.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The options of record-gesture, one for each entry of the recording's parameter map.
struct GestureRecording {
    std::string video;                // "file_path"; empty when the camera (CommandLine::camera) is recorded
    std::optional<double> seconds;    // how long the camera is recorded
    std::string name;                 // "name": names the gesture, its event and its trace file
    std::string phrase;               // "tag": what the user says before the gesture
    std::string hand = "Right";       // "hand": Left, Right or Both
    std::string event_type = "hand";  // "event_type"
    std::string action;               // "event": what the gesture does
    std::string focus = "index_tip";  // "focus": the landmark whose path is traced
    bool angle_changes = false;       // "angle": "True" when given, else "False"
};

struct CommandLine {
    enum class Command { start, help, version, list_modes, calibrate, record_gesture };
    Command command = Command::start;

    std::optional<std::string> mode;
    std::optional<int> camera;
    std::optional<std::string> video;  // played in place of the camera
    std::optional<std::string> data;   // the data folder
    bool hidden = false;

    std::string calibrate;  // "hand", "body" or "eye"
    GestureRecording gesture;
};

// An argument as a usage error shows it: quoted, with control characters escaped, so that one
// reason stays one line whatever the argument holds.
std::string quoted_argument(const std::string& argument);

// The arguments after the program's name. UsageError for a line that is not well-formed.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

// What --help and --version print.
std::string help_text();
std::string version_text();

}  // namespace vexmoro
