// A data file in the person's own data folder: the editors read the person's copy merged with the
// shipped file and write only the copy (with the shipped file it was merged with), never the
// shipped folder; a data folder without a person's folder is read and written directly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/json.hpp"
#include "support/temp_folder.hpp"
#include "tools/json_editors/data_file.hpp"

using namespace vexmoro;
namespace fs = std::filesystem;

namespace {

class DataFileTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(shipped_folder()); }

    std::string shipped_folder() const { return dir_ + "/data"; }
    std::string user_folder() const { return dir_ + "/home/vexmoro"; }
    void put(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
    }
    std::string text_of(const std::string& path) {
        std::ifstream in(path);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    DataFile layered(const std::string& relative = "config.json") {
        return DataFile(relative, shipped_folder(), user_folder());
    }

    vexmoro::testing::TempFolder folder_{"vexmoro-datafile"};
    const std::string dir_ = folder_.path();
};

TEST_F(DataFileTest, ThePersonsCopyFollowsTheShippedFileWhereThePersonChangedNothing) {
    put(shipped_folder() + "/config.json", R"({"camera": 0, "size": 640})");
    DataFile file = layered();
    EXPECT_EQ(file.path(), user_folder() + "/config.json");
    Value document = file.read();
    EXPECT_EQ(document["camera"], Value(0));  // nothing of the person's yet: the shipped file
    document.as_map().set("camera", Value(2));
    file.write(dump_json(document));
    EXPECT_EQ(text_of(shipped_folder() + "/config.json"), R"({"camera": 0, "size": 640})");
    EXPECT_EQ(parse_json(text_of(user_folder() + "/config.json"))["camera"], Value(2));
    EXPECT_EQ(parse_json(text_of(user_folder() + "/.shipped/config.json"))["size"], Value(640));
    EXPECT_EQ(file.written_files(),
              (std::vector<std::string>{user_folder() + "/config.json", user_folder() + "/.shipped/config.json"}));
    // The folder made for the person's files is theirs alone.
    EXPECT_EQ(fs::status(user_folder()).permissions() & fs::perms::all, fs::perms::owner_all);

    // An update changes the size and adds a setting: both reach the person, whose camera stays.
    put(shipped_folder() + "/config.json", R"({"camera": 0, "size": 800, "new": true})");
    const Value updated = layered().read();
    EXPECT_EQ(dump_json(updated), dump_json(parse_json(R"({"camera": 2, "size": 800, "new": true})")));
}

TEST_F(DataFileTest, AFileOnlyThePersonHasIsReadAndWrittenInTheirFolder) {
    DataFile trace = layered("customize_gestures/wave.json");
    EXPECT_FALSE(trace.exists());
    trace.write(R"({"points": [1]})");
    EXPECT_TRUE(trace.exists());
    EXPECT_FALSE(fs::exists(shipped_folder() + "/customize_gestures"));
    EXPECT_EQ(layered("customize_gestures/wave.json").read()["points"], Value::list({Value(1)}));
    EXPECT_FALSE(fs::exists(user_folder() + "/.shipped/customize_gestures/wave.json"));
}

TEST_F(DataFileTest, WithoutAPersonsFolderTheFileIsReadAndWrittenDirectly) {
    put(shipped_folder() + "/config.json", R"({"camera": 0})");
    DataFile file("config.json", shipped_folder(), std::nullopt);
    EXPECT_EQ(file.path(), shipped_folder() + "/config.json");
    file.write(R"({"camera": 3})");
    EXPECT_EQ(text_of(shipped_folder() + "/config.json"), R"({"camera": 3})");
    EXPECT_FALSE(fs::exists(user_folder()));
    EXPECT_EQ(file.written_files(), std::vector<std::string>{shipped_folder() + "/config.json"});
}

TEST_F(DataFileTest, ABrokenCopyIsNamedWhenRead) {
    put(shipped_folder() + "/config.json", R"({"camera": 0})");
    put(user_folder() + "/config.json", R"({"camera": )");
    try {
        layered().read();
        ADD_FAILURE() << "read a broken copy";
    } catch (const ValueError& e) {
        EXPECT_NE(std::string(e.what()).find(user_folder() + "/config.json"), std::string::npos) << e.what();
    }
}

// A file that cannot be parsed is named, with the parser's reason, whose it is and what to do.
TEST_F(DataFileTest, ABrokenFileSaysWhoseItIsAndWhatToDo) {
    const std::string cause = ": Invalid JSON, syntax error while parsing value - unexpected end of input; expected '[', "
                              "'{', or a literal: line 1 column 12 (char 11); ";
    const std::string broken = R"({"camera": )";
    const std::string old_folder = dir_ + "/old";
    const struct {
        const char* what;
        std::string file;  // the broken one
        DataFolders folders;
        std::string advice;
    } cases[] = {
        {"the person's copy", user_folder() + "/config.json", {shipped_folder(), user_folder(), std::nullopt},
         "this is your own copy: mend it, or remove it to go back to the shipped file"},
        {"the shipped file beneath it", shipped_folder() + "/config.json", {shipped_folder(), user_folder(), std::nullopt},
         "this is a shipped file: mend it, or put it back as shipped"},
        {"a data folder of its own", shipped_folder() + "/config.json", {shipped_folder(), std::nullopt, std::nullopt},
         "mend the file"},
        {"a data folder with the shipped files beside", old_folder + "/config.json",
         {old_folder, std::nullopt, shipped_folder()}, "mend the file, or remove it to use the shipped one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        put(shipped_folder() + "/config.json", R"({"camera": 0})");
        put(user_folder() + "/config.json", R"({"camera": 1})");
        put(old_folder + "/config.json", R"({"camera": 2})");
        put(c.file, broken);
        try {
            DataFile("config.json", c.folders).read();
            ADD_FAILURE() << "read a broken file";
        } catch (const ValueError& e) {
            EXPECT_EQ(std::string(e.what()), c.file + cause + c.advice);
        }
    }
}

// A data folder of its own (--data) that lacks a file as a whole reads the shipped one in its
// place, saying so once; the folder gets the file only when it is saved.
TEST_F(DataFileTest, AFileTheFolderLacksIsReadFromTheShippedOnes) {
    const std::string old_folder = dir_ + "/old";
    fs::create_directories(old_folder);
    put(shipped_folder() + "/correction_mode.json", R"({"single_words": {}})");
    const DataFolders folders{old_folder, std::nullopt, shipped_folder()};
    ::testing::internal::CaptureStderr();
    DataFile table("correction_mode.json", folders);
    EXPECT_TRUE(table.exists());
    EXPECT_EQ(table.source(), shipped_folder() + "/correction_mode.json");
    EXPECT_EQ(table.read()["single_words"], Value::map());
    EXPECT_EQ(DataFile("correction_mode.json", folders).read()["single_words"], Value::map());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              old_folder + "/correction_mode.json is not there; the shipped file is used in its place: " +
                  shipped_folder() + "/correction_mode.json\n");
    EXPECT_FALSE(fs::exists(old_folder + "/correction_mode.json"));
    EXPECT_EQ(table.path(), old_folder + "/correction_mode.json");
    table.write(R"({"single_words": {"a": "b"}})");
    EXPECT_EQ(text_of(old_folder + "/correction_mode.json"), R"({"single_words": {"a": "b"}})");
    EXPECT_EQ(text_of(shipped_folder() + "/correction_mode.json"), R"({"single_words": {}})");
    // Neither there nor shipped: nothing to read.
    EXPECT_FALSE(DataFile("events.json", folders).exists());
}

// A table of lines (the speaker table) follows the same rule line by line: the person's rows stay,
// and an update's added and removed rows reach them.
TEST_F(DataFileTest, ATableMergesLineByLine) {
    put(shipped_folder() + "/speaker_data.csv", "anna,1,0\nbob,0,1\n");
    DataFile table = layered("speaker_data.csv");
    EXPECT_EQ(table.read_table(), "anna,1,0\nbob,0,1\n");
    table.write("anna,1,0\nbob,0,1\nspeaker_3,1,1\n");
    EXPECT_EQ(text_of(user_folder() + "/.shipped/speaker_data.csv"), "anna,1,0\nbob,0,1\n");
    put(shipped_folder() + "/speaker_data.csv", "anna,1,0\r\ncarl,1,2\n");
    EXPECT_EQ(layered("speaker_data.csv").read_table(), "anna,1,0\nspeaker_3,1,1\ncarl,1,2\n");
    // Nothing anywhere: an empty table.
    EXPECT_EQ(layered("none.csv").read_table(), "");
}

}  // namespace
