// The pose sample recorder as a person runs it: help and version on stdout, each usage error on
// stderr with status 2 (its cause, then where help is), a missing camera one line with status 1,
// and no file made or changed by any of them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/data_root.hpp"
#include "support/program_runner.hpp"

namespace vexmoro::testing {
namespace {

namespace fs = std::filesystem;

// Found through the link to the running test program, not the working directory or PATH, so the
// recorder has to be built into the same folder as this test.
std::string recorder() { return (fs::read_symlink("/proc/self/exe").parent_path() / "record_pose_samples").string(); }

// Every file under the folder, with its content.
std::map<std::string, std::string> files_under(const std::string& folder) {
    // Keyed by full path, so comparing two of these maps with == shows a file added, removed or
    // rewritten, whatever order the folder is walked in. Folders are not entered: a new empty one
    // would go unnoticed.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) files[entry.path().string()] = read_text(entry.path());
    }
    return files;
}

// Runs the recorder on the data folder with these arguments (each quoted for the shell).
Outcome run_recorder(const ScopedDataRoot& root, const std::vector<std::string>& args) {
    // The cd comes first so that out.txt and err.txt, named without a folder, land in the root
    // that is read below. VEXMORO_ROOT is set for this one command only. A recorder that hangs is
    // ended after 60 s, and killed 5 s later if it ignores that; timeout then gives 124 or 137,
    // which no case expects.
    std::string command = "cd " + quoted(root.root()) + " && VEXMORO_ROOT=" + quoted(root.root()) + " timeout -k 5 60 " +
                          quoted(recorder());
    for (const auto& arg : args) command += " " + quoted(arg);
    command += " > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    Outcome o;
    // std::system returns a wait status, not the exit code: exit code 2 has to be unpacked from
    // it. A shell that did not exit normally becomes -1, which matches no expected status.
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = read_text(root.root() + "/out.txt");
    o.err = read_text(root.root() + "/err.txt");
    // Removed once read, so that one run's output neither stays in the root nor can be taken for
    // the next run's.
    fs::remove(root.root() + "/out.txt");
    fs::remove(root.root() + "/err.txt");
    return o;
}

// Begins with a line break because it is appended to the cause, which has none of its own.
const std::string kSeeHelp = "\nTry 'record_pose_samples --help' for more information.\n";

// Pose classes of its own: sample tables (one that adds to a class) and configured states.
void use_classes(ScopedDataRoot& root) {
    // Both modes are emptied first, so the class lists in the expected messages depend only on the
    // names set below.
    for (const char* mode : {"no_equipment", "equipment"}) {
        for (const auto& entry : fs::directory_iterator(root.file("ml_models/body/") + mode)) fs::remove(entry.path());
    }
    // Only the file names matter here; the tables are empty. squat_down_calibrated adds to
    // squat_down and is no class itself, while squat_up and arms_out have no table and are known
    // from the configuration alone. That gives (idle, squat_down, squat_up) and (arms_out, idle).
    for (const char* table : {"no_equipment/idle.csv", "no_equipment/squat_down.csv",
                              "no_equipment/squat_down_calibrated.csv", "equipment/idle.csv"})
        root.write_file(std::string("ml_models/body/") + table, "");
    auto exercise = [](std::initializer_list<const char*> states) {
        ValueMap map;
        for (const char* state : states) map.set(state, Value::map({{"activated", Value(true)}}));
        return Value::map({{"states", Value(map)}, {"activated", Value(true)}});
    };
    root.set_config("body_gestures/exercises/no_equipment", Value::map({{"squat", exercise({"squat_down", "squat_up"})}}));
    root.set_config("body_gestures/exercises/equipment", Value::map({{"lateral_raise", exercise({"arms_out"})}}));
}

TEST(RecordPoseSamples, HelpVersionAndUsageErrorsAsALinuxToolGivesThem) {
    ScopedDataRoot root;
    use_classes(root);
    const std::string kClasses = "(idle, squat_down, squat_up)";
    // Taken after the classes are set up and once for all cases, so a change made by an early case
    // also fails the later ones.
    const auto before = files_under(root.data_dir());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;  // its beginning
        std::string err;  // all of it
    } cases[] = {
        {{"--help"}, 0, "usage: record_pose_samples [--help] [--version] CLASS [MODE [COUNT]]\n", ""},
        {{"squat_down", "-h"}, 0, "usage: record_pose_samples", ""},
        {{"--version"}, 0, "record_pose_samples " VEXMORO_VERSION "\n", ""},
        {{}, 2, "", "record_pose_samples: no pose class given" + kSeeHelp},
        {{"--frobnicate", "squat_down"}, 2, "", "record_pose_samples: unknown option '--frobnicate'" + kSeeHelp},
        {{"--help_me"}, 2, "", "record_pose_samples: unknown option '--help_me'" + kSeeHelp},
        {{"jumping_jack_open"}, 2, "",
         "record_pose_samples: 'jumping_jack_open' is not a pose class of no_equipment " + kClasses + kSeeHelp},
        {{"squat_down_calibrated"}, 2, "",
         "record_pose_samples: 'squat_down_calibrated' is not a pose class of no_equipment " + kClasses + kSeeHelp},
        {{"--", "--help"}, 2, "",
         "record_pose_samples: '--help' is not a pose class of no_equipment " + kClasses + kSeeHelp},
        {{"squat_down", "equipment"}, 2, "",
         "record_pose_samples: 'squat_down' is not a pose class of equipment (arms_out, idle)" + kSeeHelp},
        {{"squat_down", "gym"}, 2, "",
         "record_pose_samples: the exercise mode is no_equipment or equipment, not 'gym'" + kSeeHelp},
        {{"squat_down", "no_equipment", "ten"}, 2, "",
         "record_pose_samples: the count is a whole number from 1 to 10000, not 'ten'" + kSeeHelp},
        {{"squat_down", "no_equipment", "0"}, 2, "",
         "record_pose_samples: the count is a whole number from 1 to 10000, not '0'" + kSeeHelp},
        {{"squat_down", "no_equipment", "-5"}, 2, "",
         "record_pose_samples: the count is a whole number from 1 to 10000, not '-5'" + kSeeHelp},
        {{"squat_down", "no_equipment", "10001"}, 2, "",
         "record_pose_samples: the count is a whole number from 1 to 10000, not '10001'" + kSeeHelp},
        {{"squat_down", "no_equipment", "5", "more"}, 2, "",
         "record_pose_samples: too many arguments, from 'more' on" + kSeeHelp},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += "'" + a + "' ";
        SCOPED_TRACE(shown);
        const Outcome o = run_recorder(root, c.args);
        EXPECT_EQ(o.status, c.status);
        // Only the beginning is compared, as the help text goes on after its usage line. An empty
        // beginning would match any output, hence the separate check below.
        EXPECT_EQ(o.out.substr(0, c.out.size()), c.out);
        if (c.out.empty()) {
            EXPECT_EQ(o.out, "");
        }
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(files_under(root.data_dir()), before);
    }
}

TEST(RecordPoseSamples, AMissingCameraIsNamedAndNoFileIsLeft) {
    ScopedDataRoot root;
    use_classes(root);
    // An index with no camera behind it on any machine this runs on.
    root.set_config("general/camera/camera_nr", 63);
    // Taken after the camera number is set, so that this change to the configuration counts as the
    // starting state.
    const auto before = files_under(root.data_dir());
    // squat_down already has a table and squat_up has none, so both a changed table and a newly
    // made one would show.
    for (const char* pose_class : {"squat_down", "squat_up"}) {
        SCOPED_TRACE(pose_class);
        const Outcome o = run_recorder(root, {pose_class});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "record_pose_samples: camera 63 cannot be opened: connect it, or set the number of a camera "
                         "that is there as general/camera/camera_nr in " +
                             root.file("config.json") + "\n");
        EXPECT_EQ(files_under(root.data_dir()), before);
    }
}

}  // namespace
}  // namespace vexmoro::testing
