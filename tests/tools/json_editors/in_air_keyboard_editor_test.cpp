/*
 * Checks that the keyboard editor reads its data file with lists left as lists, and names the file
 * when it is absent.
 */
#include <gtest/gtest.h>

#include "support/data_root.hpp"
#include "tools/json_editors/in_air_keyboard_editor.hpp"

using namespace vexmoro;
using vexmoro::testing::ScopedDataRoot;

TEST(InAirKeyboardEditor, ReadsTheShippedFileWithListsKept) {
    ScopedDataRoot root;
    InAirKeyboardEditor editor;
    Value layouts = editor.get_data("layouts");
    ASSERT_TRUE(layouts.is_map());
    // An empty map would let the loop below pass without checking anything.
    ASSERT_GT(layouts.size(), 0u);
    EXPECT_TRUE(editor.get_data("holdable_special_keys").is_list());
    Value keys = editor.get_data("keys");
    for (const auto& [layout, names] : layouts.as_map()) {
        EXPECT_TRUE(names.is_list()) << layout;
        // A key named by a layout must be described under keys, or the layout points at nothing.
        for (const Value& name : names.as_list()) EXPECT_TRUE(keys.contains(name.as_text())) << name.repr();
    }
}

TEST(InAirKeyboardEditor, MissingFile) {
    ScopedDataRoot root;
    root.remove_file("in_air_keyboard.json");
    try {
        InAirKeyboardEditor editor;
        FAIL() << "no error";
    } catch (const FileNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "Missing data file: " + root.file("in_air_keyboard.json"));
    }
}
