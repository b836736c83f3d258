/*
 * Drives ModeEditor over a mode_controller.json written into a scratch data root: what loading
 * makes of the event lists, which paths add and remove accept, and what a refused call leaves
 * behind. The editor reads its file while it is constructed, so each test writes the JSON first
 * and builds the editor afterwards. The last test uses a personal data folder instead, to see
 * which copy an error message names.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "error_kinds.hpp"
#include "support/data_root.hpp"
#include "support/personal_data_folder.hpp"
#include "tools/json_editors/mode_editor.hpp"

using namespace vexmoro;
using vexmoro::testing::raised_by;
using vexmoro::testing::Raised;
using vexmoro::testing::ScopedDataRoot;

namespace {

// "click" stands twice under nose so that loading as a set can be told from loading as a list;
// idle covers a mode without events.
const char* kModes = R"({
    "modes": {"nose": ["click", "scroll", "click"], "idle": []},
    "iteration_order": {"nose": "idle", "idle": "nose"},
    "current_mode": "nose",
    "mode_labels": {"nose": "Nose"}
})";

}  // namespace

TEST(ModeEditor, LoadsEventListsAsSets) {
    ScopedDataRoot root;
    root.write_file("mode_controller.json", kModes);
    ModeEditor editor;
    Value nose = editor.get_data("modes/nose");
    EXPECT_TRUE(nose.is_set());
    // Three entries became two, and the order in which they are written here does not matter to
    // the comparison.
    EXPECT_EQ(nose, Value::set({Value("scroll"), Value("click")}));
    EXPECT_EQ(editor.get_data("current_mode"), Value("nose"));
}

TEST(ModeEditor, AddAndRemoveWholeModes) {
    ScopedDataRoot root;
    root.write_file("mode_controller.json", kModes);
    ModeEditor editor;
    editor.add("modes", "nose");  // replaces the mode: it loses its events
    EXPECT_EQ(editor.get_data("modes/nose"), Value::list());
    editor.add("modes", "new");
    // Keys keep the order of insertion, so a new mode comes last.
    EXPECT_EQ(editor.get_data("modes").as_map().keys().back(), "new");
    // Its events can then be set through update with the text of an array.
    editor.update("modes/new", Value(R"(["a", "b"])"));
    // The value set by update is an ordered list, unlike the set that loading makes of the same
    // kind of array.
    EXPECT_EQ(editor.get_data("modes/new"), Value::list({Value("a"), Value("b")}));

    editor.remove("modes/absent");  // nothing to take out, nothing reported
    editor.remove("modes/idle");
    EXPECT_FALSE(editor.get_data("modes").contains("idle"));
}

TEST(ModeEditor, RefusedPathsLeaveTheDocument) {
    ScopedDataRoot root;
    root.write_file("mode_controller.json", kModes);
    ModeEditor editor;
    // Taken before the first refused call; the text of the whole document shows a change in any
    // member.
    std::string before = editor.get_all_data().repr();
    const std::string add_only = "Only modes can be added to the mode_controller JSON";
    const std::string remove_only = "Only modes can be removed from the mode_controller JSON";
    struct Case {
        std::function<void()> call;
        Raised expected;
    };
    // A path that exists outside modes gets the refusal, one that does not exist gets the lookup's
    // KeyError. The last case names nose, the middle step of its path, not click.
    const Case cases[] = {
        {[&] { editor.add("modes/nose", "x"); }, {"Exception", add_only}},
        {[&] { editor.add("iteration_order", "x"); }, {"Exception", add_only}},
        {[&] { editor.add("modesx", "x"); }, {"KeyError", "JSON path does not exist"}},
        {[&] { editor.remove("current_mode"); }, {"Exception", remove_only}},
        {[&] { editor.remove("modes"); }, {"Exception", remove_only}},
        {[&] { editor.remove("modes/nose/click"); }, {"Exception", "Cannot remove element'nose' as it is not a mode"}},
    };
    // The cases share one editor, so a change made by any of them would reach the comparison
    // below.
    for (const Case& c : cases) EXPECT_EQ(raised_by(c.call), c.expected);
    EXPECT_EQ(editor.get_all_data().repr(), before);

    root.write_file("mode_controller.json", R"({"current_mode": "x"})");
    // A document without modes still loads; only the removal fails. Compare the silent removal of
    // an absent mode when modes itself is there.
    ModeEditor without_modes;
    EXPECT_EQ(raised_by([&] { without_modes.remove("modes/x"); }), (Raised{"KeyError", "modes"}));
}

// The element that a list of event names cannot hold is named in the person's own copy, where
// it was written, not looked for in the shipped file that lacks it.
TEST(ModeEditor, AListInThePersonsCopyIsNamedThere) {
    vexmoro::testing::PersonalDataFolder folders;
    if (!folders.found()) GTEST_SKIP() << "no shipped data folder beside the tests";
    std::filesystem::create_directories(folders.personal());
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the editor reads it. The inner list is element 0, which the expected path ends with.
    std::ofstream(folders.mine("mode_controller.json")) << R"({"modes": {"nose_pointer": [["click"]]}})";
    const Raised raised = raised_by([] { ModeEditor editor; });
    EXPECT_EQ(raised.kind, "TypeError");
    EXPECT_EQ(raised.message, folders.mine("mode_controller.json") + ": modes/nose_pointer/0 must be a string, not a list");
}
