// The data folders of the last landed versions, as a person who kept one uses it with this
// version (--data, VEXMORO_ROOT): the settings they lack come from the shipped ones, and every mode
// they hold starts, from the command line and as a voice command switches to it while running.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include <opencv2/imgcodecs.hpp>

#include "control/wiring_fixture.hpp"
#include "mode_controller.hpp"
#include "platform/private_x_server.hpp"
#include "platform/recording_backend.hpp"
#include "support/program_process.hpp"
#include "support/temp_folder.hpp"
#include "tools/camera.hpp"
#include "tools/config.hpp"
#include "tools/video_file_capture.hpp"
#include "vexmoro_api.hpp"

using namespace vexmoro;
using namespace vexmoro::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct Version {
    const char* commit;  // the last commit of the landed version
    // The files that version did not ship yet, which a data folder given with VEXMORO_ROOT must
    // hold (no shipped folder lies beside it to read them from): copied from today's data folder.
    std::vector<std::string> added_since;
    // What the line that names the settings it lacks names; empty when it lacks none, null when
    // only its being there is checked.
    const char* filled;
};

const Version kVersions[] = {
    {"32371da", {"correction_mode.json", "speaker_data.csv"}, nullptr},
    {"013a421", {},
     "modules/body/exit_confidence_threshold = 3, modules/hand/palm_search_interval = 8, "
     "events/exercise_events/sequence_interval = 2.5, events/exercise_events/state_gap_interval = 0.2, "
     "events/exercise_events/steering_dwell_interval = 0.3, "
     "events/exercise_events/longest_step_interval = 1.2, events/exercise_events/longest_hold_interval = 12.0"},
    {"4ed4744", {}, "events/exercise_events/state_gap_interval = 0.2, events/exercise_events/steering_dwell_interval = 0.3, "
     "events/exercise_events/longest_step_interval = 1.2, events/exercise_events/longest_hold_interval = 12.0"},
    {"3b0e7bd", {}, "events/exercise_events/state_gap_interval = 0.2, events/exercise_events/steering_dwell_interval = 0.3, "
     "events/exercise_events/longest_step_interval = 1.2, events/exercise_events/longest_hold_interval = 12.0"},
    {"ac07def", {}, "events/exercise_events/longest_step_interval = 1.2, events/exercise_events/longest_hold_interval = 12.0"},
    {"7a19314", {}, "events/exercise_events/longest_hold_interval = 12.0"},
};

void PrintTo(const Version& version, std::ostream* os) { *os << version.commit; }

std::string source_dir() { return VEXMORO_SOURCE_DIR; }

// The version's data folder, made in `dir`/data: from git when the tests run in a checkout that has
// the commit, else from the committed fixture (the version's config.json beside today's other
// files). The models are today's.
std::string make_old_data_folder(const Version& version, const std::string& dir) {
    const std::string data = dir + "/data";
    fs::create_directories(dir);
    const std::string git = "git -C '" + source_dir() + "' ";
    const bool from_git = std::system((git + "cat-file -e " + version.commit + "^{commit} 2>/dev/null").c_str()) == 0 &&
                          std::system((git + "archive " + version.commit + " data | tar -x -C '" + dir + "'").c_str()) == 0;
    if (!from_git) {
        fs::create_directories(data);
        for (const auto& entry : fs::directory_iterator(source_dir() + "/data"))
            if (entry.is_regular_file()) fs::copy_file(entry.path(), data + "/" + entry.path().filename().string());
        fs::copy_file(std::string(VEXMORO_FIXTURES) + "/old_data/" + version.commit + "/config.json", data + "/config.json",
                      fs::copy_options::overwrite_existing);
    }
    for (const std::string& file : version.added_since)
        fs::copy_file(source_dir() + "/data/" + file, data + "/" + file, fs::copy_options::overwrite_existing);
    fs::create_directory_symlink(fs::canonical(source_dir() + "/data/ml_models"), data + "/ml_models");
    return data;
}

class OldDataFolder : public ::testing::TestWithParam<Version> {
protected:
    void SetUp() override { old_data_ = make_old_data_folder(GetParam(), dir_ + "/" + GetParam().commit); }

    vexmoro::testing::TempFolder folder_{"vexmoro-old"};
    const std::string dir_ = folder_.path();
    std::string old_data_;
};

std::vector<std::string> mode_names(const std::string& listing) {
    std::vector<std::string> names;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) names.push_back(line.substr(0, line.find(' ')));
    return names;
}

bool window_shown(const std::string& display, const std::string& name) {
    return std::system(("DISPLAY='" + display + "' xdotool search --name '^" + name + "$' > /dev/null 2>&1").c_str()) ==
           0;
}

// The one short line that says how many settings were filled in, and the list it names: the
// settings of `filled` (", " between them), one a line.
void expect_filled_in(const std::string& err, const std::string& lacks, const std::string& notes, std::string filled) {
    std::size_t count = 1;
    for (std::size_t at = filled.find(", "); at != std::string::npos; at = filled.find(", ", at)) {
        filled.replace(at, 2, "\n");
        ++count;
    }
    const std::string named = notes + "/filled-in-settings-";
    const std::string line = lacks + std::to_string(count) + (count == 1 ? " setting" : " settings") +
                             " of this version; the shipped values are used, and stored with the next save of the file "
                             "(the list: " + named;
    const std::size_t at = err.find(line);
    ASSERT_NE(at, std::string::npos) << err;
    const std::size_t path_at = at + line.size() - named.size();
    const std::string list = err.substr(path_at, err.find(")\n", path_at) - path_at);
    EXPECT_NE(read_text(list).find(" and stored with the next save of the file:\n" + filled + "\n"), std::string::npos)
        << list;
}

// Every mode that --list-modes names starts with --mode: the program shows its first frame in it
// (a mode that is not stored is switched to before that frame) and stops normally on SIGTERM. On a
// display of its own, where no key another test left held down reaches its windows.
TEST_P(OldDataFolder, EveryModeStartsFromTheCommandLine) {
    PrivateXServer x;
    if (!x.ok()) GTEST_SKIP() << "needs Xvfb";
    const Version& version = GetParam();
    ScopedDataRoot listing_root(old_data_);
    const ProgramEnd listed = run_program_with({"--list-modes"}, {{"VEXMORO_ROOT", listing_root.root()}}, 60);
    ASSERT_TRUE(listed.exited_with(0)) << listed.err;
    const std::vector<std::string> modes = mode_names(listed.out);
    ASSERT_GE(modes.size(), 5u) << listed.out;

    // A few at a time: each loads the modules of its mode.
    constexpr std::size_t kAtOnce = 4;
    for (std::size_t first = 0; first < modes.size(); first += kAtOnce) {
        struct Run {
            std::string mode, window;
            std::unique_ptr<ScopedDataRoot> root;
            std::unique_ptr<ProgramProcess> process;
        };
        std::vector<Run> runs;
        for (std::size_t i = first; i < std::min(modes.size(), first + kAtOnce); ++i) {
            Run run{modes[i], "Vexmoro " + std::string(version.commit) + " " + modes[i] + " " + std::to_string(::getpid()),
                    std::make_unique<ScopedDataRoot>(old_data_), nullptr};
            run.root->set_config("general/view/window_name", Value(run.window));
            run.process = std::make_unique<ProgramProcess>(
                std::vector<std::string>{"--mode", run.mode},
                std::vector<std::pair<std::string, std::string>>{{"VEXMORO_ROOT", run.root->root()},
                                                                 {"XDG_STATE_HOME", run.root->root() + "/state"},
                                                                 {"DISPLAY", x.name()}});
            runs.push_back(std::move(run));
        }
        for (Run& run : runs) {
            SCOPED_TRACE(run.mode);
            const auto deadline = std::chrono::steady_clock::now() + 90s;
            while (!run.process->ended() && !window_shown(x.name(), run.window) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(200ms);
            run.process->send(SIGTERM);
            const ProgramEnd end = run.process->wait(60);
            EXPECT_TRUE(end.killed_by(SIGTERM)) << end.how() << "\n" << end.err;
            EXPECT_NE(end.out.find("VX Stopped\n"), std::string::npos) << end.out;
            EXPECT_EQ(failure_lines(end.err), std::vector<std::string>{}) << end.err;
            const std::string lacks = run.root->file("config.json") + " lacks ";
            if (!version.filled) {
                EXPECT_NE(end.err.find(lacks), std::string::npos) << end.err;
            } else if (*version.filled) {
                expect_filled_in(end.err, lacks, run.root->root() + "/state/vexmoro", version.filled);
            } else {
                EXPECT_EQ(end.err.find(lacks), std::string::npos) << end.err;
            }
        }
    }
}

// Frames for the camera of the in-process run, made once per process.
std::string frame_pattern(const std::string& dir) {
    fs::create_directories(dir + "/frames");
    for (int i = 0; i < 60; ++i)
        cv::imwrite(dir + cv::format("/frames/frame_%03d.png", i), cv::Mat(48, 64, CV_8UC3, cv::Scalar(i, 80, 160)));
    return dir + "/frames/frame_%03d.png";
}

// While running, every mode of the folder switches in, as the voice commands switch.
TEST_P(OldDataFolder, EveryModeSwitchesInWhileRunning) {
    ScopedDataRoot root(old_data_);
    auto backend = std::make_shared<platform::RecordingBackend>();
    platform::ScopedServices services(platform::make_recording_services(backend));
    ::testing::internal::CaptureStderr();
    Config::getinstance().take_missing_settings();
    ::testing::internal::GetCapturedStderr();
    load_mode_controller_settings(true);
    auto factory = std::make_shared<VideoFileCaptureFactory>(std::chrono::milliseconds(2));
    factory->add_source(0, frame_pattern(dir_));
    Camera::set_capture_factory(factory);
    auto window = std::make_shared<FakeWindow::Script>();
    VexmoroAPI::set_window_factory([window] { return std::make_unique<FakeWindow>(window); });

    const Value modes = root.read_json("mode_controller.json")["modes"];
    VexmoroAPI::start();
    VexmoroAPI::run();
    for (const auto& [mode, events] : modes.as_map()) {
        SCOPED_TRACE(mode);
        VexmoroAPI::change_mode(Value(mode));
        EXPECT_NO_THROW(VexmoroAPI::run());
        EXPECT_EQ(VexmoroAPI::mode_controller()->current_mode(), mode);
        EXPECT_NO_THROW(VexmoroAPI::run());
    }
    auto stopping = std::async(std::launch::async, [] { VexmoroAPI::stop(); });
    while (stopping.wait_for(0ms) != std::future_status::ready) VexmoroAPI::run();
    stopping.get();
    VexmoroAPI::set_window_factory(nullptr);
}

// The oldest folders lack whole data files, which came later: the built program reads the shipped
// ones in their place, says so once for each, and writes none of them into the folder, which no
// save needed.
TEST(OldestDataFolder, StartsWithTheShippedFilesItLacks) {
    vexmoro::testing::TempFolder folder{"vexmoro-oldest"};
    Version oldest = kVersions[0];
    const std::vector<std::string> lacked = oldest.added_since;
    oldest.added_since.clear();
    const std::string data = make_old_data_folder(oldest, folder.path() + "/old");
    // Started in a mode of its own, which is stored once the system starts.
    ProgramProcess program({"--data", data, "--hidden", "--mode", "nose_joystick"},
                           {{"VEXMORO_ROOT", ""}, {"XDG_STATE_HOME", folder.path() + "/state"}, {"DISPLAY", ""}});
    auto said = [&](const std::string& file) {
        return data + "/" + file + " is not there; the shipped file is used in its place: " + source_dir() + "/data/" +
               file + "\n";
    };
    EXPECT_TRUE(program.wait_for(
        [&] { return read_text(data + "/mode_controller.json").find("\"current_mode\": \"nose_joystick\"") != std::string::npos; },
        60))
        << program.err();
    program.send(SIGTERM);
    const ProgramEnd end = program.wait(60);
    EXPECT_TRUE(end.killed_by(SIGTERM)) << end.how() << "\n" << end.err;
    EXPECT_NE(end.out.find("VX Stopped\n"), std::string::npos) << end.out;
    EXPECT_EQ(failure_lines(end.err), std::vector<std::string>{}) << end.err;
    for (const std::string& file : lacked) {
        SCOPED_TRACE(file);
        const std::string line = said(file);
        const std::size_t first = end.err.find(line);
        EXPECT_NE(first, std::string::npos) << end.err;
        EXPECT_EQ(end.err.find(line, first + 1), std::string::npos) << end.err;  // once
        EXPECT_FALSE(fs::exists(data + "/" + file));
    }
}

INSTANTIATE_TEST_SUITE_P(LandedVersions, OldDataFolder, ::testing::ValuesIn(kVersions),
                         [](const auto& info) { return std::string("at_") + info.param.commit; });

}  // namespace
