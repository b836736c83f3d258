// The program run from a checkout of its own, as a person runs it: what it writes goes to the
// person's data folder in their home, the checkout's data/ stays as committed (so `git pull` can
// update it), and an update of the shipped files reaches the person where they changed nothing.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "common/json.hpp"
#include "tools/json_editors/json_editor.hpp"
#include "support/installed_program.hpp"
#include "support/program_runner.hpp"

using namespace vexmoro;
using namespace vexmoro::testing;
namespace fs = std::filesystem;

namespace {

const std::string kSwipe = std::string(VEXMORO_FIXTURES) + "/customize/swipe_right.avi";

// The document at `path`; an empty one while there is none (or it is being replaced).
Value json_at(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return Value::map();
    try {
        return parse_json(read_text(path));
    } catch (const std::exception&) {
        return Value::map();
    }
}

// The member at a slash path of the document, none when it is not there.
Value member_at(const std::string& file, const std::string& path) {
    Value node = json_at(file);
    for (const std::string& key : JSONEditor::split_path(path)) {
        const Value* next = node.is_map() ? node.as_map().find(key) : nullptr;
        if (!next) return Value();
        const Value hold = *next;
        node = hold;
    }
    return node;
}

// Starts the program and stops it (SIGTERM) once `ready` holds.
ProgramEnd run_until(const InstalledProgram& installed, const std::vector<std::string>& arguments,
                     const std::function<bool()>& ready) {
    auto process = installed.start(arguments);
    EXPECT_TRUE(process->wait_for(ready, 60)) << process->err();
    process->send(SIGTERM);
    return process->wait(60);
}

void commit_all(const InstalledProgram& installed) {
    ASSERT_EQ(installed.git("init -q"), 0);
    ASSERT_EQ(installed.git("add -A"), 0);
    ASSERT_EQ(installed.git("commit -qm shipped"), 0);
}

std::string checkout_changes(const InstalledProgram& installed) {
    std::string status;
    installed.git("status --porcelain", &status);
    return status;
}

TEST(PersonalDataFolder, ChangesGoToTheHomeAndAnUpdateStillReachesThePerson) {
    InstalledProgram installed;
    commit_all(installed);
    const std::string upstream = fs::path(installed.root()).parent_path().string() + "/upstream";
    ASSERT_EQ(std::system(("git clone -q '" + installed.root() + "' '" + upstream + "'").c_str()), 0);
    const std::string mine = installed.user_dir() + "/mode_controller.json";

    // A mode change, then a recording: both are the person's.
    const ProgramEnd started = run_until(installed, {"--mode", "hand_mouse", "--hidden"},
                                         [&] { return member_at(mine, "current_mode") == Value("hand_mouse"); });
    EXPECT_TRUE(started.killed_by(SIGTERM)) << started.how() << "\n" << started.err;
    const ProgramEnd recorded = installed.run(
        {"record-gesture", "--video", kSwipe, "--name", "swipe", "--phrase", "next please", "--action", "Right"});
    ASSERT_TRUE(recorded.exited_with(0)) << recorded.how() << "\n" << recorded.err;
    EXPECT_TRUE(fs::is_regular_file(installed.user_dir() + "/customize_gestures/swipe.json"));
    EXPECT_TRUE(json_at(installed.user_dir() + "/events.json").as_map().contains("swipe"));
    EXPECT_EQ(member_at(mine, "current_mode"), Value("hand_mouse"));
    EXPECT_FALSE(fs::exists(installed.data_dir() + "/customize_gestures"));
    EXPECT_EQ(checkout_changes(installed), "");

    // The update changes a mode's label and the mode to start in; the person pulls it.
    const std::string shipped_modes = upstream + "/data/mode_controller.json";
    Value update = json_at(shipped_modes);
    update.as_map().find("mode_labels")->as_map().set("nose_pointer", Value("Head: the nose moves the pointer"));
    update.as_map().set("current_mode", Value("nose_joystick"));
    std::ofstream(shipped_modes) << dump_json(update);
    ASSERT_EQ(std::system(("git -C '" + upstream + "' -c user.name=T -c user.email=t@example.org commit -qam update")
                              .c_str()),
              0);
    std::string pulled;
    ASSERT_EQ(installed.git("pull -q --no-rebase '" + upstream + "' HEAD", &pulled), 0) << pulled;

    const ProgramEnd listed = installed.run({"--list-modes"});
    EXPECT_TRUE(listed.exited_with(0)) << listed.err;
    EXPECT_NE(listed.out.find("Head: the nose moves the pointer\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\ncustomize "), std::string::npos) << listed.out;

    // A data folder given with --data is read and written directly, as before.
    const std::string copy = fs::path(installed.root()).parent_path().string() + "/copy";
    fs::create_directories(copy);
    for (const auto& entry : fs::directory_iterator(installed.data_dir())) fs::copy(entry.path(), copy + "/" + entry.path().filename().string(), fs::copy_options::copy_symlinks);
    const ProgramEnd direct = run_until(installed, {"--mode", "nose_joystick", "--hidden", "--data", copy}, [&] {
        return member_at(copy + "/mode_controller.json", "current_mode") == Value("nose_joystick");
    });
    EXPECT_TRUE(direct.killed_by(SIGTERM)) << direct.how() << "\n" << direct.err;
    EXPECT_EQ(member_at(mine, "current_mode"), Value("hand_mouse"));
    EXPECT_EQ(checkout_changes(installed), "");
}

TEST(PersonalDataFolder, TheFirstRunTakesOverWhatWasChangedInTheCheckout) {
    InstalledProgram installed;
    commit_all(installed);
    const std::string committed_config = read_text(installed.data_dir() + "/config.json");
    Value config = json_at(installed.data_dir() + "/config.json");
    config.as_map().find("general")->as_map().find("camera")->as_map().set("camera_nr", Value(5));
    std::ofstream(installed.data_dir() + "/config.json") << dump_json(config);
    fs::create_directories(installed.data_dir() + "/customize_gestures");
    std::ofstream(installed.data_dir() + "/customize_gestures/wave.json") << "[]";

    std::unique_ptr<ProgramProcess> process = installed.start({"--hidden"});
    EXPECT_TRUE(process->wait_for([&] { return process->err().find("Your changes") != std::string::npos; }, 60));
    process->send(SIGTERM);
    const ProgramEnd first = process->wait(60);
    EXPECT_TRUE(first.killed_by(SIGTERM)) << first.how() << "\n" << first.err;
    EXPECT_NE(first.err.find("Your changes to the data folder " + installed.data_dir() +
                             " (config.json, customize_gestures/wave.json) are kept in " + installed.user_dir() +
                             " from now on; the data folder is as shipped again, so that an update (git pull) can "
                             "change it\n"),
              std::string::npos)
        << first.err;
    EXPECT_EQ(checkout_changes(installed), "");
    EXPECT_EQ(read_text(installed.data_dir() + "/config.json"), committed_config);
    EXPECT_EQ(member_at(installed.user_dir() + "/config.json", "general/camera/camera_nr"), Value(5));
    EXPECT_EQ(read_text(installed.user_dir() + "/.shipped/config.json"), committed_config);
    EXPECT_EQ(read_text(installed.user_dir() + "/customize_gestures/wave.json"), "[]");

    // Once only: what the checkout holds from now on is what is shipped.
    const ProgramEnd second = run_until(installed, {"--mode", "hand_mouse", "--hidden"}, [&] {
        return member_at(installed.user_dir() + "/mode_controller.json", "current_mode") == Value("hand_mouse");
    });
    EXPECT_EQ(second.err.find("Your changes"), std::string::npos) << second.err;
}

// A checkout whose models folder is a link (the project's ignore rule matches only a folder, so
// git lists the link as the person's own): the first run leaves it where it is and says so, and
// every start finds the models through it.
TEST(PersonalDataFolder, TheFirstRunLeavesALinkedModelsFolderWhereItIs) {
    InstalledProgram installed;
    std::ofstream(installed.root() + "/.gitignore") << "/build/\n/.deps\n/data/ml_models/\n";
    // The checkout as cloned, with the models linked in afterwards.
    const std::string models = installed.data_dir() + "/ml_models";
    const fs::path linked_to = fs::read_symlink(models);
    fs::remove(models);
    commit_all(installed);
    fs::create_directory_symlink(linked_to, models);
    ASSERT_EQ(checkout_changes(installed), "?? data/ml_models\n");
    const std::string left = "These stay where they are in the data folder " + installed.data_dir() +
                             ", as only regular files are taken over into " + installed.user_dir() +
                             ": ml_models (a symbolic link)\n";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the first run" : "the next");
        auto process = installed.start({"--hidden"});
        EXPECT_TRUE(process->wait_for([&] { return process->out().find("Speech Active: True") != std::string::npos; }, 60))
            << process->err();
        process->send(SIGTERM);
        const ProgramEnd end = process->wait(60);
        EXPECT_TRUE(end.killed_by(SIGTERM)) << end.how() << "\n" << end.err;
        EXPECT_NE(end.out.find("VX Stopped\n"), std::string::npos) << end.out;
        EXPECT_EQ(failure_lines(end.err), std::vector<std::string>{}) << end.err;
        EXPECT_EQ(end.err.find(left) != std::string::npos, run == 0) << end.err;
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(models)));
    }
}

// A person's own data folder that cannot be made (XDG_DATA_HOME where nothing can be made) stops the
// start with one line that says it is theirs, that XDG_DATA_HOME chose it, and what to do.
TEST(PersonalDataFolder, AFolderThatCannotBeMadeSaysItIsThePersonsAndWhatChoseIt) {
    InstalledProgram installed;
    std::vector<std::pair<std::string, std::string>> environment = installed.environment();
    for (auto& [name, value] : environment)
        if (name == "XDG_DATA_HOME") value = "/proc/vexmoro-nowhere";
    const ProgramEnd end = ProgramProcess({"--hidden"}, environment, installed.executable()).wait(60);
    EXPECT_TRUE(end.exited_with(1)) << end.how() << "\n" << end.err;
    EXPECT_EQ(failure_lines(end.err),
              std::vector<std::string>{"OSError: Cannot make your own data folder /proc/vexmoro-nowhere/vexmoro, which "
                                       "XDG_DATA_HOME chose: cannot make /proc/vexmoro-nowhere: No such file or "
                                       "directory; set XDG_DATA_HOME to a folder you can write, or give a data folder "
                                       "with --data"})
        << end.err;
}

}  // namespace
