/*
 * Checks how the event editor loads, adds, validates, removes and saves events, with a data folder
 * of its own for each test. A test writes events.json first, because the editor reads it when
 * constructed and then works in memory until save(). Arrays become tuples only on that load, so a
 * list added later stays a list until a new editor reads the saved file. Refused calls are
 * compared by error kind and text, and the document's printed form before and after shows that
 * nothing was stored.
 */
#include <gtest/gtest.h>

#include "error_kinds.hpp"
#include "support/data_root.hpp"
#include "tools/json_editors/event_editor.hpp"

using namespace vexmoro;
using vexmoro::testing::raised_by;
using vexmoro::testing::Raised;
using vexmoro::testing::ScopedDataRoot;

namespace {

// A complete event as add() accepts it: the four stored members plus the name, which becomes the
// key and is not stored inside.
Value event_map(const std::string& name) {
    return Value(ValueMap{{"type", Value("SpeechEvent")},
                          {"args", Value(ValueMap{{"phrase", Value("go")}})},
                          {"bodypart_names_to_type", Value(ValueMap{{"speech", Value("speech")}})},
                          {"triggers", Value(ValueMap{{"go", Value::list({Value("Keyboard"), Value("up_arrow_press")})}})},
                          {"name", Value(name)}});
}

const char* kEvents = R"({
    "click": {
        "type": "ClickEvent",
        "args": {"levels": [1, [2, 3]]},
        "triggers": {"pressed": ["Mouse", "click"]},
        "bodypart_names_to_type": {"Right": "hand"}
    }
})";

}  // namespace

TEST(EventEditor, LoadsArraysAsTuples) {
    ScopedDataRoot root;
    root.write_file("events.json", kEvents);
    EventEditor editor;
    EXPECT_EQ(editor.get_data("click/args/levels"),
              Value::tuple({Value(1), Value::tuple({Value(2), Value(3)})}));
    EXPECT_EQ(editor.get_data("click/triggers/pressed"), Value::tuple({Value("Mouse"), Value("click")}));
}

TEST(EventEditor, AddStoresFourMembersUnderTheNameAndLeavesTheCallersMap) {
    ScopedDataRoot root;
    root.write_file("events.json", kEvents);
    EventEditor editor;
    Value event = event_map("speak");
    // The empty path means the top of the document here, so the event lands beside click.
    editor.add("", event);
    EXPECT_TRUE(event.contains("name"));
    Value stored = editor.get_data("speak");
    EXPECT_EQ(stored.as_map().keys(), (std::vector<std::string>{"type", "args", "bodypart_names_to_type", "triggers"}));
    EXPECT_TRUE(stored["triggers"]["go"].is_list());  // only loading converts arrays

    // The recorder's text form is added like the map; a known name replaces the stored event.
    Value replacement = event_map("speak");
    // Only the type differs from the event stored above, so reading it back tells whether the
    // replacement took place.
    replacement["type"] = Value("CustomizedGestureEvent");
    editor.add("", Value(replacement.repr()));
    EXPECT_EQ(editor.get_data("speak/type"), Value("CustomizedGestureEvent"));
    // These are click and speak: the second add made no third member.
    EXPECT_EQ(editor.get_all_data().size(), 2u);

    editor.save();
    EventEditor reloaded;
    EXPECT_EQ(reloaded.get_data("speak/triggers/go"), Value::tuple({Value("Keyboard"), Value("up_arrow_press")}));
}

TEST(EventEditor, ValidationMessagesAndNothingStored) {
    ScopedDataRoot root;
    root.write_file("events.json", kEvents);
    EventEditor editor;
    Value extra = event_map("e");
    extra.as_map().set("id", Value(1));
    Value missing = event_map("e");
    missing.as_map().erase("triggers");
    // A plain copy would share its map with missing, and the id set next would turn up there too,
    // so the copy has to be deep.
    Value missing_and_extra = missing.deep_copy();
    missing_and_extra.as_map().set("id", Value(1));

    struct Case {
        Value event;
        Raised expected;
    };
    // The last row breaks two rules at once and pins the order of the checks: the unknown member
    // is reported before the missing one.
    const Case cases[] = {
        {Value("word"), {"TypeError", "Events must be of type dict"}},
        {Value::list(), {"TypeError", "Events must be of type dict"}},
        {extra, {"KeyError", "Invalid event attribute: id"}},
        {missing, {"KeyError", "Missing event attribute"}},
        {missing_and_extra, {"KeyError", "Invalid event attribute: id"}},
    };
    std::string before = editor.get_all_data().repr();
    for (const Case& c : cases) EXPECT_EQ(raised_by([&] { editor.add("", c.event); }), c.expected) << c.event.repr();
    // The event is valid, so the error comes from the path.
    EXPECT_EQ(raised_by([&] { editor.add("nowhere", event_map("e")); }),
              (Raised{"KeyError", "JSON path does not exist"}));
    EXPECT_EQ(editor.get_all_data().repr(), before);
}

TEST(EventEditor, RemoveTakesOutOneMember) {
    ScopedDataRoot root;
    root.write_file("events.json", kEvents);
    EventEditor editor;
    std::string before = editor.get_all_data().repr();
    EXPECT_EQ(raised_by([&] { editor.remove("absent"); }), (Raised{"KeyError", "JSON path does not exist"}));
    EXPECT_EQ(editor.get_all_data().repr(), before);

    // A path may end inside an event; the remaining members keep their order.
    editor.remove("click/args");
    EXPECT_EQ(editor.get_data("click").as_map().keys(),
              (std::vector<std::string>{"type", "triggers", "bodypart_names_to_type"}));
    editor.remove("click");
    EXPECT_EQ(editor.get_all_data(), Value::map());
}
