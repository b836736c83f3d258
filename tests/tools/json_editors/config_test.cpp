#include <gtest/gtest.h>

#include "support/data_root.hpp"
#include "tools/config.hpp"

using namespace vexmoro;
using vexmoro::testing::ScopedDataRoot;

TEST(Config, OneInstanceOneEditorSharedChanges) {
    ScopedDataRoot root;
    root.set_config("general/camera/camera_nr", 0);
    Config& a = Config::getinstance();
    Config& b = Config::getinstance();
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(&a.get_editor(), &b.get_editor());

    Value camera = a.get_data("general/camera");
    a.get_editor().update("general/camera/camera_nr", Value(2));
    EXPECT_EQ(b.get_data("general/camera/camera_nr"), Value(2));
    EXPECT_EQ(camera["camera_nr"], Value(2));  // a map handed out earlier is the stored one
    // Nothing reaches the file before save.
    EXPECT_EQ(root.read_json("config.json")["general"]["camera"]["camera_nr"], Value(0));
    a.get_editor().save();
    EXPECT_EQ(root.read_json("config.json")["general"]["camera"]["camera_nr"], Value(2));
}

TEST(Config, MissingPathIsKeyError) {
    ScopedDataRoot root;
    try {
        Config::getinstance().get_data("general/no_such_setting");
        FAIL() << "no error";
    } catch (const KeyError& e) {
        EXPECT_STREQ(e.what(), "JSON path does not exist");
    }
}

TEST(Config, FailedConstructionIsRetried) {
    ScopedDataRoot root;
    root.remove_file("config.json");
    EXPECT_THROW(Config::getinstance(), FileNotFoundError);
    root.write_file("config.json", R"({"general": {"x": 1}})");
    EXPECT_EQ(Config::getinstance().get_data("general/x"), Value(1));
}
