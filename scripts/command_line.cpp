/*
 * Turns the program's arguments into a CommandLine, or throws UsageError with a message that names
 * the wrong argument. Parsing goes in two passes: the first splits the arguments into options and
 * plain words, and the second, once the words have told the command, checks that each option
 * belongs to it and applies it. The table kOptions drives both passes, so a new option needs a row
 * there and a place in the help text. Checks that involve several options come last, when their
 * values are set.
 */
#include "command_line.hpp"

#include <exception>
#include <string>
#include <utility>

#include "build_id.hpp"
#include "common/formatting.hpp"
#include "gesture_recorder/customize_gesture_recorder.hpp"

namespace vexmoro {

namespace {

// The commands an option belongs to.
enum Scope : unsigned { kStart = 1, kCalibrate = 2, kRecord = 4, kAll = kStart | kCalibrate | kRecord };

// The name is without its dashes, and the scope is a set of bits, one for each command that takes
// the option. The apply function may be null just for options that parse_command_line answers
// before it applies any, as it does for help and version.
struct Option {
    const char* name;
    bool takes_value;
    unsigned scope;
    void (*apply)(CommandLine&, const std::string&);
};

int camera_number(const std::string& text) {
    // Exactly one digit is accepted: "3" gives 3, while "03", "10", "-1" and an empty text are
    // refused.
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') return text[0] - '0';
    throw UsageError("--camera: " + quoted_argument(text) + " is not a camera number (0 to 9)");
}

// A gesture takes a second or two; a long recording only holds more that is not the gesture.
constexpr double kShortestRecording = 1, kLongestRecording = 30;

double recording_seconds(const std::string& text) {
    std::size_t used = 0;
    double seconds = 0;
    try {
        // stod stops at the first character it cannot use and reports how many it read. "2.5"
        // reads 3 of 3 and passes; "3s" reads 1 of 2 and is refused below.
        seconds = std::stod(text, &used);
    } catch (const std::exception&) {
        // Text that is no number, or one too large for a double, ends in the same message as a
        // number out of range.
        used = 0;
    }
    // The range is tested as a negation because stod also reads "nan", which would slip through a
    // test for too small or too large. The limits are written out in the message, so they must be
    // changed there as well.
    if (used == 0 || used != text.size() || !(seconds >= kShortestRecording && seconds <= kLongestRecording))
        throw UsageError("--seconds: " + quoted_argument(text) + " is not a number of seconds from 1 to 30");
    return seconds;
}

// One row per option. --video is the camera's stand-in, or for record-gesture the recorded video.
const Option kOptions[] = {
    {"help", false, kAll, nullptr},     // answered as soon as it is read
    {"version", false, kAll, nullptr},
    {"mode", true, kStart, [](CommandLine& c, const std::string& v) { c.mode = v; }},
    {"camera", true, kAll, [](CommandLine& c, const std::string& v) { c.camera = camera_number(v); }},
    {"video", true, kAll, [](CommandLine& c, const std::string& v) { c.video = c.gesture.video = v; }},
    {"data", true, kAll, [](CommandLine& c, const std::string& v) { c.data = v; }},
    {"hidden", false, kStart, [](CommandLine& c, const std::string&) { c.hidden = true; }},
    {"list-modes", false, kStart, [](CommandLine& c, const std::string&) { c.command = CommandLine::Command::list_modes; }},
    {"name", true, kRecord, [](CommandLine& c, const std::string& v) { c.gesture.name = v; }},
    {"phrase", true, kRecord, [](CommandLine& c, const std::string& v) { c.gesture.phrase = v; }},
    {"action", true, kRecord, [](CommandLine& c, const std::string& v) { c.gesture.action = v; }},
    {"hand", true, kRecord, [](CommandLine& c, const std::string& v) { c.gesture.hand = v; }},
    {"focus", true, kRecord, [](CommandLine& c, const std::string& v) { c.gesture.focus = v; }},
    {"event-type", true, kRecord, [](CommandLine& c, const std::string& v) { c.gesture.event_type = v; }},
    {"angle-changes", false, kRecord, [](CommandLine& c, const std::string&) { c.gesture.angle_changes = true; }},
    {"seconds", true, kRecord, [](CommandLine& c, const std::string& v) { c.gesture.seconds = recording_seconds(v); }},
};

// Names must match in full, so "--cam" does not stand for "--camera". The pointer leads into the
// table itself, which lets the parser recognise a repeated option by comparing pointers.
const Option* find_option(const std::string& name) {
    for (const Option& option : kOptions) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

std::string quoted_option(const std::string& name) { return quoted_argument("--" + name); }

// An option that was read but not yet applied, since the command it must suit may come later in
// the line. For an option without a value the text stays empty.
struct Given {
    const Option* option;
    std::string value;
};

// What the words of the line ask for: the command and, for calibrate, what to calibrate.
void read_command(const std::vector<std::string>& words, CommandLine& line, unsigned& scope) {
    // Without words the command keeps the value a new CommandLine has, and the start options
    // apply.
    scope = kStart;
    if (words.empty()) return;
    // Counts the words the command takes for itself. In "calibrate hand eye" that is two, so "eye"
    // is reported as unexpected.
    std::size_t used = 1;
    if (words[0] == "calibrate") {
        line.command = CommandLine::Command::calibrate;
        scope = kCalibrate;
        if (words.size() < 2) throw UsageError("calibrate: missing what to calibrate (hand, body or eye)");
        const std::string& target = words[1];
        if (target != "hand" && target != "body" && target != "eye")
            throw UsageError("calibrate: cannot calibrate " + quoted_argument(target) + " (hand, body or eye)");
        line.calibrate = target;
        used = 2;
    } else if (words[0] == "record-gesture") {
        line.command = CommandLine::Command::record_gesture;
        scope = kRecord;
    } else {
        throw UsageError("unknown command " + quoted_argument(words[0]));
    }
    if (words.size() > used) throw UsageError("unexpected argument " + quoted_argument(words[used]));
}

// The command of a scope that holds one (the commands a start option is not for hold one each).
const char* command_word(unsigned scope) { return scope == kCalibrate ? "calibrate" : "record-gesture"; }

// Starts from a new CommandLine, so options read before --help or --version leave no trace in the
// answer.
CommandLine only(CommandLine::Command command) {
    CommandLine line;
    line.command = command;
    return line;
}

// Runs after the options are applied, since it reads their values. The first rule broken is the
// one reported.
void check_record_gesture(const CommandLine& line) {
    const GestureRecording& g = line.gesture;
    // The row for --video fills both line.video and gesture.video. An empty file name, as in
    // "--video=", counts as missing here.
    if (g.video.empty() && !line.camera) throw UsageError("record-gesture: --video or --camera is required");
    if (g.seconds && !line.camera) throw UsageError("record-gesture: --seconds is for recording from --camera");
    const std::pair<const char*, const std::string*> required[] = {
        {"--name", &g.name}, {"--phrase", &g.phrase}, {"--action", &g.action}};
    for (const auto& [option, value] : required) {
        // An option left out and one given an empty value, such as "--name=", look alike here and
        // are both refused.
        if (value->empty()) throw UsageError(std::string("record-gesture: ") + option + " is required");
    }
    // Upper and lower case matter: "left" is refused.
    if (g.hand != "Left" && g.hand != "Right" && g.hand != "Both")
        throw UsageError("record-gesture: --hand must be Left, Right or Both, not " + quoted_argument(g.hand));
    std::string actions;
    // The valid actions come from the recorder's own table, so a new one there is accepted here
    // without a change. The names are collected on the way for the message, which is reached when
    // none matched.
    for (const auto& [action, binding] : CustomizeGestureRecorder::events_to_triggers_dict()) {
        if (action == g.action) return;
        actions += (actions.empty() ? "" : ", ") + action;
    }
    throw UsageError("record-gesture: --action must be one of " + actions + ", not " + quoted_argument(g.action));
}

}  // namespace

std::string quoted_argument(const std::string& argument) { return repr_text(argument); }

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::vector<Given> given;
    std::vector<std::string> words;
    bool only_words = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An empty argument and a single "-" are words, not options. After "--" everything is a
        // word, even if it begins with a dash.
        if (only_words || argument.size() < 2 || argument[0] != '-') {
            words.push_back(argument);
            continue;
        }
        if (argument == "--") {
            only_words = true;
            continue;
        }
        if (argument == "-h") return only(CommandLine::Command::help);
        // Apart from -h there are no short options, so "-x" ends here.
        if (argument.rfind("--", 0) != 0) throw UsageError("unrecognized option " + quoted_argument(argument));
        const std::size_t equals = argument.find('=');
        // For "--camera=3" the sign is at position 8, so 6 characters from position 2 give
        // "camera".
        const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const Option* option = find_option(name);
        // Arguments are read from left to right, so an unknown option before --help is reported
        // and the help is not shown.
        if (!option) throw UsageError("unrecognized option " + quoted_argument(argument));
        // --help and --version answer at once, whatever follows them.
        if (name == "help") return only(CommandLine::Command::help);
        if (name == "version") return only(CommandLine::Command::version);
        std::string value;
        if (option->takes_value) {
            if (equals != std::string::npos) {
                // Only the first equals sign separates, so "--phrase=a=b" gives the value "a=b".
                value = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken whatever it looks like: "--name --hidden" gives the
                // name "--hidden". Moving the index keeps it from being read again as an option.
                value = arguments[++i];
            } else {
                throw UsageError("option " + quoted_option(name) + " requires an argument");
            }
        } else if (equals != std::string::npos) {
            throw UsageError("option " + quoted_option(name) + " doesn't allow an argument");
        }
        for (const Given& earlier : given) {
            // Repeating an option is an error even with the same value; neither the first nor the
            // last one wins silently.
            if (earlier.option == option) throw UsageError("option " + quoted_option(name) + " given more than once");
        }
        given.push_back({option, value});
    }

    unsigned scope = kStart;
    // Comes after all arguments are read, because options may stand before the command, as in
    // "--camera 1 calibrate hand".
    read_command(words, line, scope);
    bool list_modes = false;
    // Looked up ahead of the loop below, so that "--hidden --list-modes" is refused just like the
    // reverse order.
    for (const Given& g : given) list_modes = list_modes || std::string(g.option->name) == "list-modes";
    for (const Given& g : given) {
        const std::string name = g.option->name;
        // The bits must overlap. --hidden has 1 and calibrate has 2, so 1 & 2 is 0 and the option
        // is refused; --data has all three bits (7) and passes with each command.
        if (!(g.option->scope & scope)) {
            // command_word can name one command, so an option that is not for a plain start must
            // belong to a single command. One shared by calibrate and record-gesture would be
            // reported as being for record-gesture alone.
            if (scope == kStart) throw UsageError("option " + quoted_option(name) + " is for " + command_word(g.option->scope));
            throw UsageError("option " + quoted_option(name) + " cannot be used with " + command_word(scope));
        }
        if (list_modes && name != "list-modes" && name != "data")
            throw UsageError("option " + quoted_option(name) + " cannot be used with --list-modes");
        // Camera numbers and seconds are converted here, not while reading, so an option that does
        // not suit the command is reported as such before its value is looked at.
        g.option->apply(line, g.value);
    }
    // Holds for all commands: a video takes the camera's place, so the two together would leave
    // the source of the frames open.
    if (line.camera && line.video) throw UsageError("--camera and --video cannot be used together");
    if (line.command == CommandLine::Command::record_gesture) check_record_gesture(line);
    return line;
}

// The text repeats limits that are set in code, such as cameras 0 to 9 and 1 to 30 seconds, so a
// change to one needs the same change in the other.
std::string help_text() {
    // A raw string: line breaks and blanks are printed as they stand here. A closing bracket
    // directly followed by a double quote would end it early.
    return R"(Usage: vexmoro_api [--mode NAME] [--camera N | --video FILE] [--hidden] [--data DIR]
  or:  vexmoro_api --list-modes [--data DIR]
  or:  vexmoro_api calibrate hand|body|eye [--camera N | --video FILE] [--data DIR]
  or:  vexmoro_api record-gesture --video FILE | --camera N [--seconds S]
                                  --name NAME --phrase PHRASE --action ACTION [OPTION]...
Operate the computer without touching it: the webcam and the microphone become mouse,
keyboard, touch, pen and game-controller input.

Without a command the program starts and runs until Esc is pressed in its window, the
window is closed, or the program gets SIGINT, SIGTERM, SIGHUP or SIGQUIT; each of them
releases held keys and buttons, lets go of the virtual devices and prints "VX Stopped".

      --mode NAME     start in the mode NAME; it is stored as the mode to start in next
                        time unless its name contains "idle"
      --list-modes    list the modes with what each does, and exit
      --camera N      use camera N (0 to 9); it is stored for the next start when it
                        delivers a picture, as when chosen with the keys in the window
      --video FILE    play the video FILE in place of the camera, at its own frame rate,
                        from its start again whenever it ends (the program runs on until
                        it is stopped)
      --hidden        start with the preview window hidden
      --data DIR      use the data folder DIR (settings, modes, events, gestures) instead
                        of the one beside the program, reading and writing DIR itself;
                        without it, what the program stores goes to your own data folder,
                        ~/.local/share/vexmoro (README, "The data files")
  -h, --help          display this help and exit
      --version       output version information and exit

Commands:
  calibrate hand      measure the hand's distance for the pen's least and most pressure
  calibrate body      place the body modes' circles where your hands and feet reach
  calibrate eye       measure where you look at the screen's edges, for eye steering
                        Each calibration shows its own window, reads the camera (or
                        --video), stores its result in config.json (yours, or DIR's
                        with --data) and prints it. Without a display, calibrate hand
                        writes its prompts on the console.
  record-gesture      make a gesture of your own from one hand movement, recorded in a
                        video file or from the camera:
      --video FILE      the video of the movement
      --camera N        record the movement from camera N: a countdown of 3 seconds to
                          get the hand ready, then the recording (the picture is shown
                          while a display is there; Esc or Ctrl+C cancels)
      --seconds S       how long the camera records (1 to 30 seconds, default 3)
      --name NAME       the gesture's name, which also names its event
      --phrase PHRASE   what to say before making the gesture
      --action ACTION   what the gesture does: Double Click, Zoom, Scroll, Point, Up,
                          Down, Right, Left or Delete
      --hand HAND       the hand that moves: Left, Right (the default) or Both
      --focus LANDMARK  the point of the hand whose path is recorded (default index_tip;
                          thumb_tip, middle_tip, ring_tip, pinky_tip, palm_center, ...)
      --angle-changes   the hand turns during the movement
      --event-type TYPE passed on with the rest; the recorder records hand gestures
                          whatever it says (default hand)
                        The gesture joins the mode "customize" (vexmoro_api --mode
                        customize), which the first recording makes; what was
                        recorded is printed.

Exit status: 0 when the program stopped normally or the command succeeded, 1 when it
failed, 2 for a command line it cannot follow. A program stopped by SIGINT, SIGTERM,
SIGHUP or SIGQUIT ends as killed by that signal, after stopping cleanly.

Help on the modes, keys and voice commands: help.txt, read from the working folder, or
else from the folder that holds the program's own data folder (its checkout).
)";
}

std::string version_text() {
    const std::string commit = VEXMORO_COMMIT;
    // The part in brackets is dropped when the build gives an empty commit.
    return std::string(kProgramName) + " " + VEXMORO_VERSION + (commit.empty() ? "" : " (commit " + commit + ")") + "\n";
}

}  // namespace vexmoro
