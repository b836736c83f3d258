/*
 * Checks the settings store and its editor against a config.json in a temporary data root. Each
 * test opens with a ScopedDataRoot, and those that need particular settings put them in the file
 * before they first call Config::getinstance. From then on they read and change the settings in
 * memory through the shared ConfigEditor, and the file follows only on save. The later tests cover
 * which gestures count as activated, and how settings absent from the file are filled in and
 * reported on stderr.
 */
#include <gtest/gtest.h>

#include "common/json.hpp"
#include "support/program_runner.hpp"
#include "support/data_root.hpp"
#include "tools/config.hpp"

using namespace vexmoro;
using vexmoro::testing::read_text;
using vexmoro::testing::ScopedDataRoot;

TEST(Config, OneInstanceOneEditorSharedChanges) {
    ScopedDataRoot root;
    root.set_config("general/camera/camera_nr", 0);
    Config& a = Config::getinstance();
    Config& b = Config::getinstance();
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(&a.get_editor(), &b.get_editor());

    // Fetched before the update, so that the check on it below can tell the stored map from a
    // copy.
    Value camera = a.get_data("general/camera");
    a.get_editor().update("general/camera/camera_nr", Value(2));
    EXPECT_EQ(b.get_data("general/camera/camera_nr"), Value(2));
    EXPECT_EQ(camera["camera_nr"], Value(2));  // a map handed out earlier is the stored one
    // Nothing reaches the file before save.
    EXPECT_EQ(root.read_json("config.json")["general"]["camera"]["camera_nr"], Value(0));
    a.get_editor().save();
    EXPECT_EQ(root.read_json("config.json")["general"]["camera"]["camera_nr"], Value(2));
}

TEST(Config, MissingPathIsKeyErrorNamingTheFileAndThePath) {
    ScopedDataRoot root;
    try {
        Config::getinstance().get_data("general/no_such_setting");
        // Without this the test would pass when nothing is thrown, since the catch block and its
        // check would just be skipped.
        FAIL() << "no error";
    } catch (const KeyError& e) {
        EXPECT_EQ(e.what(), root.file("config.json") + ": general/no_such_setting: JSON path does not exist");
    }
}

// A throw while the instance is being built must not leave a half-made or failed one behind: the
// second call, with no cache reset in between, reads the file that exists by then.
TEST(Config, FailedConstructionIsRetried) {
    ScopedDataRoot root;
    root.remove_file("config.json");
    EXPECT_THROW(Config::getinstance(), FileNotFoundError);
    root.write_file("config.json", R"({"general": {"x": 1}})");
    EXPECT_EQ(Config::getinstance().get_data("general/x"), Value(1));
}

namespace {

// Builds a gesture entry: the fields in extra, then "activated". That value may be of any type,
// because the tests also pass numbers and text as flags.
Value entry(Value activated, ValueMap extra = {}) {
    ValueMap m = std::move(extra);
    m.set("activated", std::move(activated));
    return Value(std::move(m));
}

// Keeps order and duplicates, as the tests check both.
std::vector<std::string> texts(const Value& list) {
    std::vector<std::string> out;
    for (const Value& v : list.as_list()) out.push_back(v.as_text());
    return out;
}

}  // namespace

// The flag is judged by its value, not by its type: true and 1 switch a trigger on, false and the
// empty text leave it off.
TEST(ConfigEditor, ActivatedTriggersInDocumentOrder) {
    ScopedDataRoot root;
    root.set_config("body_gestures/extremity_triggers",
                    Value(ValueMap{{"right_hand_up", entry(Value(true))},
                                   {"left_hand_up", entry(Value(false))},
                                   {"right_knee", entry(Value(1))},
                                   {"left_knee", entry(Value(""))}}));
    root.set_config("body_gestures/exercises", Value::map());
    root.set_config("modules/body/mode", Value("none"));
    ConfigEditor& editor = Config::getinstance().get_editor();
    EXPECT_EQ(texts(editor.get_activated_gesture_names("extremity_triggers")),
              (std::vector<std::string>{"right_hand_up", "right_knee"}));
    Value gestures = editor.get_activated_gestures("extremity_triggers");
    EXPECT_EQ(gestures.as_map().keys(), (std::vector<std::string>{"right_hand_up", "right_knee"}));
    // Must be the very entry held in the settings, not an equal copy.
    EXPECT_TRUE(gestures["right_knee"].same(editor.get_data("body_gestures/extremity_triggers/right_knee")));

    // The text "false" is not empty, yet it has to count as off.
    editor.update("body_gestures/extremity_triggers/right_hand_up/activated", Value("false"));
    editor.update("body_gestures/extremity_triggers/right_knee/activated", Value("false"));
    // With nothing activated the results are an empty list and an empty map, not null or an error.
    EXPECT_EQ(editor.get_activated_gesture_names("extremity_triggers"), Value::list());
    EXPECT_EQ(editor.get_activated_gestures("extremity_triggers"), Value::map());
}

TEST(ConfigEditor, ActivatedExerciseStatesOfTheCurrentMode) {
    ScopedDataRoot root;
    // Turns {"down", true} into an entry "down" with tag "down" and activated true.
    auto states = [](std::initializer_list<std::pair<const char*, bool>> flags) {
        ValueMap m;
        for (auto [name, on] : flags) m.set(name, entry(Value(on), ValueMap{{"tag", Value(name)}}));
        return Value(std::move(m));
    };
    root.set_config("modules/body/mode", Value("gym"));
    root.set_config("body_gestures/extremity_triggers", Value::map());
    root.set_config("body_gestures/exercises",
                    Value(ValueMap{
                        {"gym", Value(ValueMap{
                                    {"squat", entry(Value(true), ValueMap{{"states", states({{"down", true}, {"up", false}})}})},
                                    {"off", entry(Value(false))},  // not activated: its states are never read
                                    {"jump", entry(Value(true), ValueMap{{"states", states({{"air", true}, {"down", true}})}})},
                                })},
                        {"home", Value(ValueMap{{"walk", entry(Value(true), ValueMap{{"states", states({{"step", true}})}})}})},
                    }));
    ConfigEditor& editor = Config::getinstance().get_editor();
    // Each type other than extremity_triggers used here leads to the exercises. In gym, squat
    // gives down (up is off) and jump gives air and down, so the name list holds down twice.
    for (const char* type : {"exercises", "", "anything"})
        EXPECT_EQ(texts(editor.get_activated_gesture_names(type)), (std::vector<std::string>{"down", "air", "down"})) << type;
    Value gestures = editor.get_activated_gestures("exercises");
    // A map holds each name once: down keeps its first place, before air.
    EXPECT_EQ(gestures.as_map().keys(), (std::vector<std::string>{"down", "air"}));
    EXPECT_EQ(gestures["down"]["tag"], Value("down"));
    // Both down entries have equal contents, so only an identity check shows which one was kept:
    // that of jump, the later exercise.
    EXPECT_TRUE(gestures["down"].same(editor.get_data("body_gestures/exercises/gym/jump/states/down")));

    editor.update("modules/body/mode", Value("home"));  // read anew at every call
    EXPECT_EQ(texts(editor.get_activated_gesture_names("exercises")), (std::vector<std::string>{"step"}));

    editor.add("body_gestures/exercises/home", entry(Value(true)), "broken");  // activated, no "states"
    try {
        editor.get_activated_gesture_names("exercises");
        FAIL() << "no error";
    } catch (const KeyError& e) {
        // The message is the bare key, without file or path. Both sides are C strings here, so
        // EXPECT_EQ would compare pointers.
        EXPECT_STREQ(e.what(), "states");
    }
}

// A config.json of an earlier version takes the settings it lacks from the shipped ones built into
// the program, says in one short line how many and where they are listed, and stores them with the
// next save, not before.
TEST(Config, MissingSettingsComeFromTheShippedOnesAndAreStoredWithTheNextSave) {
    ScopedDataRoot root;
    // Read before the erasures, while the file still has the settings that the expected texts and
    // values are built from.
    const Value shipped = root.read_json("config.json");
    root.erase("config.json", "modules/hand/palm_search_interval");
    // A whole group is gone here, and it counts as one setting: with the single value above that
    // makes the 2 in the message.
    root.erase("config.json", "modules/speech");
    root.set_config("general/camera/camera_nr", 3);
    const std::string before = root.read_file("config.json");
    const std::string notes = root.root() + "/state/vexmoro";

    Config& config = Config::getinstance();
    ::testing::internal::CaptureStderr();
    config.take_missing_settings(notes);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string names = "modules/hand/palm_search_interval = " +
                              dump_json(shipped["modules"]["hand"]["palm_search_interval"]) +
                              "\nmodules/speech (all its settings)\n";
    const std::string lacks = root.file("config.json") +
                              " lacks 2 settings of this version; the shipped values are used, and stored with the "
                              "next save of the file";
    // rfind from position 0 tests for a prefix. It is an ASSERT because substr below would throw
    // if err were shorter than the expected start.
    ASSERT_EQ(err.rfind(lacks + " (the list: " + notes + "/filled-in-settings-", 0), 0u) << err;
    // Cuts out the path of the list: 12 characters of " (the list: " stand before it, and the
    // closing bracket and newline after it make up the 14.
    const std::string list = err.substr(lacks.size() + 12, err.size() - lacks.size() - 14);
    EXPECT_EQ(read_text(list), "Settings of this version that " + root.file("config.json") +
                                   " lacked, taken from the shipped ones and stored with the next save of the file:\n" +
                                   names);
    EXPECT_EQ(config.get_data("modules/hand/palm_search_interval"), shipped["modules"]["hand"]["palm_search_interval"]);
    EXPECT_EQ(config.get_data("general/camera/camera_nr"), Value(3));  // the folder's own value stays
    // Filling in does not mark the settings as modified, so the save below has to write them
    // although modified() is false.
    EXPECT_FALSE(config.get_editor().modified());
    EXPECT_EQ(root.read_file("config.json"), before);

    ::testing::internal::CaptureStderr();
    config.take_missing_settings(notes);  // nothing lacks any more: no line
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    config.get_editor().save();
    const Value saved = root.read_json("config.json");
    EXPECT_EQ(saved["modules"]["speech"], shipped["modules"]["speech"]);
    EXPECT_EQ(saved["general"]["camera"]["camera_nr"], Value(3));
}

// Where the list cannot be written (no home, a folder that cannot be made), the line holds it.
TEST(Config, WithoutAPlaceForTheListTheLineNamesTheMissingSettings) {
    ScopedDataRoot root;
    const Value shipped = root.read_json("config.json");
    root.erase("config.json", "modules/hand/palm_search_interval");
    root.erase("config.json", "modules/speech");
    for (const std::optional<std::string>& notes : {std::optional<std::string>(), std::optional<std::string>("/proc/no/such")}) {
        // Makes the next getinstance load the file again, which still lacks both settings.
        // Otherwise the first round would have filled them in and the second would print nothing.
        ScopedDataRoot::reset_caches();
        ::testing::internal::CaptureStderr();
        Config::getinstance().take_missing_settings(notes);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  root.file("config.json") +
                      " lacks 2 settings of this version; the shipped values are used, and stored with the next save "
                      "of the file: modules/hand/palm_search_interval = " +
                      dump_json(shipped["modules"]["hand"]["palm_search_interval"]) + ", modules/speech (all its settings)\n");
    }
}
