/*
 * Loads the shipped configuration and the four editors' files, then follows the references between
 * them: the current mode must be a known mode, and each event a mode lists must exist among the
 * events.
 */
#include <gtest/gtest.h>

#include "support/data_root.hpp"
#include "tools/config.hpp"
#include "tools/json_editors/event_editor.hpp"
#include "tools/json_editors/gesture_editor.hpp"
#include "tools/json_editors/in_air_keyboard_editor.hpp"
#include "tools/json_editors/mode_editor.hpp"

using namespace vexmoro;
using vexmoro::testing::ScopedDataRoot;

// The data folder in the repository loads with every editor and hangs together.
TEST(ShippedData, FilesLoadAndReferToEachOther) {
    ScopedDataRoot root;
    for (const char* section : {"general", "modules", "events", "handlers", "body_gestures", "customize_gestures"})
        EXPECT_TRUE(Config::getinstance().get_data(section).is_map()) << section;

    // Constructing an editor reads its file, so a file that cannot be loaded fails the test here.
    EventEditor events;
    ModeEditor modes;
    GestureEditor gestures;
    InAirKeyboardEditor keyboard;

    for (const char* module : MODULES) EXPECT_TRUE(gestures.get_all_data().contains(module)) << module;
    EXPECT_NO_THROW(gestures.get_all_data());  // every state is a boolean

    Value mode_map = modes.get_data("modes");
    // current_mode holds a mode's name, so it has to be a key of the modes map.
    EXPECT_TRUE(mode_map.contains(modes.get_data("current_mode").as_text()));
    for (const auto& [mode, names] : mode_map.as_map()) {
        for (const Value& name : names.as_list())
            EXPECT_TRUE(events.get_all_data().contains(name.as_text())) << mode << " lists " << name.repr();
    }
    // Walks all events, also those that no mode lists.
    for (const auto& [name, event] : events.get_all_data().as_map()) {
        for (const char* member : {"type", "args", "triggers", "bodypart_names_to_type"})
            EXPECT_TRUE(event.contains(member)) << name << " lacks " << member;
    }
    // get_data raises for a path that does not exist, so not throwing means the member is there.
    for (const char* member : {"layouts", "holdable_special_keys", "keys"}) EXPECT_NO_THROW(keyboard.get_data(member));
}
