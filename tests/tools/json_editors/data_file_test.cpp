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

}  // namespace
