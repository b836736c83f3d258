/*
 * Checks the gesture editor's two views of one document and its rules for adding and removing
 * gestures. In the primitive view a gesture, a map of state names to booleans, is handed out as a
 * set of (name, state) pairs built for the reader; with the view off the stored maps themselves
 * come back. The document is laid out as module, gesture, state, and the depth of a path decides
 * what may be read as primitives or removed.
 */
#include <gtest/gtest.h>

#include "error_kinds.hpp"
#include "support/data_root.hpp"
#include "tools/json_editors/gesture_editor.hpp"

using namespace vexmoro;
using vexmoro::testing::raised_by;
using vexmoro::testing::Raised;
using vexmoro::testing::ScopedDataRoot;

namespace {

// The head module holds a filled and an empty gesture, and hand is a module without gestures, so
// the two kinds of empty map can be told apart.
const char* kGestures = R"({
    "head": {"smile": {"smiling": true, "open_mouth": false}, "blank": {}},
    "hand": {},
    "speech": {"hello there": {"hello there": true}}
})";

Value gesture(std::initializer_list<ValueMap::Entry> members) { return Value(ValueMap(members)); }

}  // namespace

TEST(GestureEditor, PrimitiveViewLeavesTheDocumentAlone) {
    ScopedDataRoot root;
    root.write_file("gestures.json", kGestures);
    GestureEditor editor;  // primitive view by default
    Value first = editor.get_all_data();
    // Read twice: if the first read had replaced stored maps with sets, the second would start
    // from those.
    Value second = editor.get_all_data();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first["head"]["smile"],
              Value::set({Value::tuple({Value("smiling"), Value(true)}), Value::tuple({Value("open_mouth"), Value(false)})}));
    EXPECT_EQ(first["head"]["blank"], Value::set());
    // At module level an empty map stays a map, while one level down, as with blank above, it
    // turns into an empty set.
    EXPECT_EQ(first["hand"], Value::map());
    EXPECT_EQ(GestureEditor::to_primitive_set(editor.get_data("speech/hello there")),
              (PrimitiveSet{Primitive{"hello there", true}}));
    EXPECT_EQ(GestureEditor::to_primitive_set(first["head"]["smile"]),
              (PrimitiveSet{Primitive{"smiling", true}, Primitive{"open_mouth", false}}));
    EXPECT_EQ(raised_by([&] { editor.get_data("head"); }).kind, "TypeError");  // members are gestures, not states

    editor.save();  // the stored objects were never replaced
    EXPECT_EQ(root.read_json("gestures.json")["head"]["smile"],
              Value(ValueMap{{"smiling", Value(true)}, {"open_mouth", Value(false)}}));

    editor.set_as_primitives(false);
    Value smile = editor.get_data("head/smile");
    // same() asks for identity, not equality: with the primitive view off the stored object itself
    // is handed out.
    EXPECT_TRUE(smile.same(editor.get_all_data()["head"]["smile"]));
    EXPECT_TRUE(editor.get_data("head").is_map());
}

TEST(GestureEditor, MissingPathsAreGeneralErrors) {
    ScopedDataRoot root;
    root.write_file("gestures.json", kGestures);
    for (bool primitives : {true, false}) {
        GestureEditor editor(primitives);
        // No search takes place: smile exists under head but is not found from the top, and the
        // empty path is one empty key.
        for (const char* path : {"head/frown", "", "smile", "eye/x"})
            EXPECT_EQ(raised_by([&] { editor.get_data(path); }), (Raised{"Exception", "JSON path does not exist"})) << path;
    }
}

TEST(GestureEditor, AddValidatesAndStores) {
    ScopedDataRoot root;
    root.write_file("gestures.json", kGestures);
    GestureEditor editor(false);
    Value wink = gesture({{"name", Value("wink")}, {"eyes_close", Value(true)}});
    editor.add("head", wink);
    EXPECT_TRUE(wink.contains("name"));
    EXPECT_EQ(editor.get_data("head/wink"), gesture({{"eyes_close", Value(true)}}));
    editor.add("head", gesture({{"name", Value("wink")}, {"smiling", Value(false)}}));  // replaces
    EXPECT_EQ(editor.get_data("head/wink"), gesture({{"smiling", Value(false)}}));

    // The recorder's text form, with True/False, stores booleans.
    editor.add("hand", Value(R"({"name": "pinch", "index_pinched": True, "fist": False})"));
    editor.save();
    EXPECT_EQ(root.read_json("gestures.json")["hand"]["pinch"],
              gesture({{"index_pinched", Value(true)}, {"fist", Value(false)}}));

    struct Case {
        Value gesture;
        Raised expected;
    };
    // The rows also pin the order of the checks: the gesture with smiling set to 1 lacks a name
    // too, yet its value is reported first.
    const Case cases[] = {
        {Value("smile"), {"TypeError", "Gestures must be of type dict"}},
        {gesture({{"name", Value("g")}}), {"Exception", "Gesture must have at least 1 primitive"}},
        {gesture({{"smiling", Value(true)}}), {"Exception", "Missing gesture name param"}},
        {gesture({{"smiling", Value(1)}}), {"Exception", "Invalid gesture value for smiling, must be of type bool, not int"}},
        {gesture({{"name", Value("g")}, {"a", Value(true)}, {"b", Value("true")}}),
         {"Exception", "Invalid gesture value for b, must be of type bool, not str"}},
    };
    std::string before = editor.get_all_data().repr();
    for (const Case& c : cases) EXPECT_EQ(raised_by([&] { editor.add("head", c.gesture); }), c.expected) << c.gesture.repr();
    // The same wink was accepted under head, so the unknown module is the reason for the refusal.
    EXPECT_EQ(raised_by([&] { editor.add("eye", wink); }), (Raised{"KeyError", "JSON path does not exist"}));
    EXPECT_EQ(editor.get_all_data().repr(), before);
}

TEST(GestureEditor, Remove) {
    ScopedDataRoot root;
    root.write_file("gestures.json", kGestures);
    GestureEditor editor(false);
    std::string before = editor.get_all_data().repr();
    EXPECT_EQ(raised_by([&] { editor.remove("head"); }),
              (Raised{"Exception", "You almost deleted an entire module worth of gestures, try fixing your path."}));
    // The trailing slash asks for a member with an empty name, so this is not taken for the module
    // itself.
    EXPECT_EQ(raised_by([&] { editor.remove("head/"); }), (Raised{"KeyError", "JSON path does not exist"}));
    EXPECT_EQ(raised_by([&] { editor.remove("smile"); }), (Raised{"KeyError", "JSON path does not exist"}));
    EXPECT_EQ(editor.get_all_data().repr(), before);

    editor.remove("head/smile/smiling");
    EXPECT_EQ(editor.get_data("head/smile"), gesture({{"open_mouth", Value(false)}}));
    // Taking out the last primitive leaves an empty gesture behind; it goes when its own path is
    // removed.
    editor.remove("head/smile/open_mouth");
    EXPECT_EQ(editor.get_data("head/smile"), Value::map());
    editor.remove("head/smile");
    EXPECT_FALSE(editor.get_data("head").contains("smile"));
}
