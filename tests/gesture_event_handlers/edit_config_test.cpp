// Configuration switches: values set and flipped in memory only, and a failed set on a missing path
// that keeps every change not yet saved.
#include <gtest/gtest.h>

#include "core/run_context.hpp"
#include "gesture_event_handlers/edit_config.hpp"
#include "support/data_root.hpp"
#include "tools/config.hpp"

namespace vexmoro {
namespace {

TEST(EditConfigFile, SwitchesAndSetsInMemoryOnly) {
    testing::ScopedDataRoot root;
    const std::string on_disk = root.read_file("config.json");
    RunContext context;
    EditConfigFile edit(context);
    const char* path = "handlers/eye_cal_switch/enable";
    // Truth of the value before a switch, and what the switch stores.
    const struct {
        Value before;
        bool after;
    } cases[] = {
        {Value(true), false}, {Value(false), true}, {Value(0), true},      {Value(), true},
        {Value(""), true},    {Value("false"), false}, {Value(2.5), false}, {Value::list(), true},
    };
    for (const auto& c : cases) {
        // Stored as it is (the editor's update would turn the text "false" into a boolean).
        Config::getinstance().get_data("handlers/eye_cal_switch").as_map().set("enable", c.before);
        edit.switch_boolean(path);
        EXPECT_EQ(edit.get_value(path), Value(c.after)) << c.before.repr();
    }
    edit.set_value(path, Value("true"));
    EXPECT_EQ(edit.get_value(path), Value(true));
    edit.set_value("modules/eye/cons_direction", Value(""));
    EXPECT_EQ(edit.get_value("modules/eye/cons_direction"), Value(""));
    EXPECT_EQ(root.read_file("config.json"), on_disk);
}

TEST(EditConfigFile, AFailedSetKeepsEveryUnsavedChange) {
    testing::ScopedDataRoot root;
    RunContext context;
    EditConfigFile edit(context);
    edit.set_value("handlers/eye_go/enable", Value("true"));
    edit.switch_boolean("handlers/eye_cal_switch/enable");
    const Value switched = edit.get_value("handlers/eye_cal_switch/enable");
    EXPECT_THROW(edit.set_value("handlers/eye_go/no_such_setting", Value("true")), KeyError);
    EXPECT_THROW(edit.switch_boolean("no/such/path"), KeyError);
    EXPECT_EQ(edit.get_value("handlers/eye_go/enable"), Value(true));
    EXPECT_EQ(edit.get_value("handlers/eye_cal_switch/enable"), switched);
}

}  // namespace
}  // namespace vexmoro
