// Records pose samples of the person in front of the camera for one pose class (see usage() below).
// As the program does: usage errors go to stderr with exit status 2 and change nothing; a failure
// while recording ends with status 1. The file is only made (or added to) when a sample is recorded.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "body_module/body_landmark_detector.hpp"
#include "body_module/classification/pose_classification.hpp"
#include "common/clock.hpp"
#include "common/paths.hpp"
#include "tools/camera.hpp"
#include "tools/config.hpp"
#include "tools/mirror.hpp"
#include "tools/view.hpp"

using namespace vexmoro;

namespace {

const char* const kProgram = "record_pose_samples";
constexpr int kDefaultCount = 50;
constexpr int kMostSamples = 10000;
constexpr int kUsageError = 2;
constexpr int kFailed = 1;
// Recorded samples go to a file with this ending, and pose_classes passes over tables that carry
// it. Without the ending, a recording for squat_down would be appended to squat_down.csv itself;
// with it, the samples go to squat_down_calibrated.csv, which never shows up as a class of its
// own.
const std::string kCalibrated = "_calibrated";

void usage(std::ostream& out) {
    out << "usage: " << kProgram << " [--help] [--version] CLASS [MODE [COUNT]]\n"
        << "\n"
        << "Records COUNT samples (" << kDefaultCount << " by default, at most " << kMostSamples
        << ") of the pose class CLASS from the configured camera\n"
        << "(general/camera/camera_nr in data/config.json) with the body module's landmark detector, and adds\n"
        << "them to data/ml_models/body/MODE/CLASS" << kCalibrated << ".csv, where the body modes read them.\n"
        << "MODE is the exercise mode: no_equipment (the default) or equipment. CLASS is one of the mode's pose\n"
        << "classes: a sample table of its folder, or a state of its exercises in data/config.json.\n"
        << "\n"
        << "Stand where you will exercise. After a countdown of five seconds, every third frame in which the\n"
        << "whole body is in view becomes a sample; take the pose and hold it, moving a little. Esc stops early.\n"
        << "\n"
        << "  -h, --help     show this help and exit\n"
        << "      --version  show the version and exit\n";
}

// Not derived from std::exception, so the outer handler in main would not catch it. It has to be
// thrown inside the inner try around parse, which turns it into exit status 2 instead of 1.
struct UsageError {
    std::string message;
};

// The initial values stand for arguments left out: parse overwrites mode and count only when they
// are given, while pose_class has no default and must be.
struct Request {
    std::string pose_class;
    std::string mode = "no_equipment";
    int count = kDefaultCount;
};

// Takes the text only if the number uses all of it: "12" gives 12, while "12a", "+12", " 12", an
// empty text and a value too big for an int give nothing. "-5" does parse, so callers must check
// the range themselves.
std::optional<int> whole_number(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The pose classes of an exercise mode: the sample tables of its folder (those that add to a
// class left out) and the states of its exercises in the configuration.
std::set<std::string> pose_classes(const std::string& mode) {
    std::set<std::string> classes;
    // With an error code the directory calls do not throw: a folder that is missing or cannot be
    // read just adds no classes, and those in the configuration still count.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(PoseClassification::sample_folder(mode), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::filesystem::path file = it->path();
        const std::string stem = file.stem().string();
        const bool adds_to_a_class =
            stem.size() > kCalibrated.size() && stem.compare(stem.size() - kCalibrated.size(), kCalibrated.size(), kCalibrated) == 0;
        if (file.extension() == ".csv" && !adds_to_a_class) classes.insert(stem);
    }
    // A class may be known here before it has a table, which is how a state gets its first
    // samples. Exercises without a map of states are skipped, and a name found in both places is
    // held once by the set.
    for (const auto& [exercise, entry] : Config::getinstance().get_data("body_gestures/exercises/" + mode).as_map()) {
        const Value* states = entry.is_map() ? entry.as_map().find("states") : nullptr;
        if (states && states->is_map())
            for (const auto& [state, settings] : states->as_map()) classes.insert(state);
    }
    return classes;
}

std::string listed(const std::set<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text.empty() ? "none" : text;
}

// The request the arguments make; UsageError when they make none.
Request parse(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    bool options = true;
    for (const std::string& arg : args) {
        // After the first "--" the rest is positional, even with a leading dash. Before it, a lone
        // "-" and a dash followed by a digit are positional too, so a count of "-5" is refused by
        // the range check with a message about the count, not as an unknown option.
        if (options && arg == "--") {
            options = false;
        } else if (options && arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1]))) {
            throw UsageError{"unknown option '" + arg + "'"};
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty()) throw UsageError{"no pose class given"};
    if (positional.size() > 3) throw UsageError{"too many arguments, from '" + positional[3] + "' on"};
    Request request;
    request.pose_class = positional[0];
    if (positional.size() > 1) request.mode = positional[1];
    if (request.mode != "no_equipment" && request.mode != "equipment")
        throw UsageError{"the exercise mode is no_equipment or equipment, not '" + request.mode + "'"};
    if (positional.size() > 2) {
        const std::optional<int> count = whole_number(positional[2]);
        if (!count || *count < 1 || *count > kMostSamples)
            throw UsageError{"the count is a whole number from 1 to " + std::to_string(kMostSamples) + ", not '" +
                             positional[2] + "'"};
        request.count = *count;
    }
    // Checked last because the classes depend on the mode, which must be valid by now: it becomes
    // part of a folder and of a configuration key.
    const std::set<std::string> classes = pose_classes(request.mode);
    if (!classes.count(request.pose_class))
        throw UsageError{"'" + request.pose_class + "' is not a pose class of " + request.mode + " (" + listed(classes) +
                         ")"};
    return request;
}

struct Outcome {
    int recorded = 0;
    std::string stopped;  // why it stopped before the count; empty when it did not
    bool by_user = false;  // stopped with Esc
};

// Records from the open camera into `path`, which is opened (for adding) at the first sample.
Outcome record(CaptureDevice& camera, const Request& request, const std::string& path) {
    BodyLandmarkDetector detector;
    std::unique_ptr<PreviewWindow> window = make_highgui_window();
    const std::string title = "Record pose samples";
    std::ofstream out;
    // Taken once the detector and the window have been made, so the time spent making them does
    // not eat into the countdown.
    const double start = perf_counter();
    Outcome outcome;
    int frame_number = 0;
    cv::Mat frame;
    while (outcome.recorded < request.count) {
        if (!camera.read(frame) || frame.empty()) {
            outcome.stopped = "the camera stopped delivering pictures";
            break;
        }
        // Detection runs on the mirrored picture, so the samples hold mirrored landmarks. The text
        // is drawn on this same picture further down, after detection, so that it cannot disturb
        // the landmarks.
        cv::Mat mirrored = mirror(frame);
        RawData raw;
        detector.get_raw_data(raw, mirrored);
        const double wait = 5 - (perf_counter() - start);
        auto body = raw.get_data("body");
        const bool whole = body && body->size() >= 33;
        // The order of the tests matters: the counter goes up only for frames after the countdown
        // with the whole body in view. Samples come from the 3rd, 6th, 9th such frame, so 50
        // samples take 150 of them, and stepping out of view pauses the count without resetting
        // it.
        if (wait <= 0 && whole && ++frame_number % 3 == 0) {
            if (!out.is_open()) {
                out.open(path, std::ios::app);
                if (!out) throw std::runtime_error("cannot write " + path);
            }
            // Row names are numbered from 0 in each run, whatever the file already holds.
            out << request.pose_class << "_" << outcome.recorded;
            int row = 0;
            // Writes the first 33 landmarks in the order the container gives them, so a row is a
            // name and 33 x 3 = 99 numbers. Further landmarks are ignored; fewer cannot occur, as
            // `whole` was tested above.
            for (const auto& [name, landmark] : *body) {
                if (row++ == 33) break;
                out << "," << landmark.x << "," << landmark.y << "," << landmark.z;
            }
            out << "\n";
            if (!out) throw std::runtime_error("cannot write " + path);
            ++outcome.recorded;
        }
        // Rounded up to whole seconds: 4.2 s left shows 5 and 0.3 s shows 1, so 0 is not shown
        // before recording starts.
        const std::string text =
            wait > 0 ? "Take the pose " + request.pose_class + " in " + std::to_string(int(wait) + 1)
            : whole  ? "Recording " + request.pose_class + ": " + std::to_string(outcome.recorded) + "/" +
                          std::to_string(request.count)
                     : "Step back: the whole body must be in view";
        cv::putText(mirrored, text, {20, 40}, cv::FONT_HERSHEY_SIMPLEX, 0.8, {0, 255, 255}, 2, cv::LINE_AA);
        window->show(title, mirrored);
        // 27 is the key code of Esc. It is looked for during the countdown as well, when nothing
        // has been recorded yet.
        if (window->wait_key(1) == 27) {
            outcome.stopped = "stopped with Esc";
            outcome.by_user = true;
            break;
        }
    }
    window->destroy_all();
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Help and version are looked for before parsing, so they work beside arguments that parse
    // would refuse, and need neither the configuration nor a camera.
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "-h" || arg == "--help") {
            usage(std::cout);
            return 0;
        }
        if (arg == "--version") {
            std::cout << kProgram << " " << VEXMORO_VERSION << std::endl;
            return 0;
        }
    }
    try {
        Request request;
        try {
            request = parse(args);
        } catch (const UsageError& e) {
            std::cerr << kProgram << ": " << e.message << "\nTry '" << kProgram << " --help' for more information."
                      << std::endl;
            return kUsageError;
        }
        // parse has already matched the class and mode against known names, so the path is not
        // built from unchecked text.
        const std::string path =
            join_path(PoseClassification::sample_folder(request.mode), request.pose_class + kCalibrated + ".csv");
        const int camera_nr = static_cast<int>(Config::getinstance().get_data("general/camera/camera_nr").as_int());
        auto camera = Camera::capture_factory()->open(camera_nr);
        if (!camera->isOpened()) {
            std::cerr << kProgram << ": camera " << camera_nr
                      << " cannot be opened: connect it, or set the number of a camera that is there as "
                         "general/camera/camera_nr in "
                      << Config::getinstance().get_editor().get_path() << std::endl;
            return kFailed;
        }
        const Outcome outcome = record(*camera, request, path);
        camera->release();
        if (outcome.recorded > 0)
            std::cout << outcome.recorded << " samples of " << request.pose_class << " added to " << path << std::endl;
        if (outcome.stopped.empty()) return 0;
        std::cerr << kProgram << ": " << outcome.stopped << " after " << outcome.recorded << " of " << request.count
                  << " samples" << (outcome.recorded > 0 ? "; those are kept" : "; nothing was written") << std::endl;
        // Esc counts as success once something was recorded: after 12 of 50 samples the status is
        // 0, during the countdown 1. A camera that stops after 12 gives 1, though those 12 are
        // kept.
        return outcome.by_user && outcome.recorded > 0 ? 0 : kFailed;
    } catch (const std::exception& e) {
        std::cerr << kProgram << ": " << e.what() << std::endl;
        return kFailed;
    }
}
