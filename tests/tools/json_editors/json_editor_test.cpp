/*
 * Pins the behaviour of the general JSON editor that the specific editors share. A document is
 * loaded and checked on construction, walked by slash-separated paths, changed in memory by
 * update() and add(), and written back by save(). update() replaces an existing member and coerces
 * texts to typed values, while add() sets a named member as given. Most tests print the document
 * before a refused call and compare it afterwards, since a failure must leave both the document
 * and the file as they were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/data_root.hpp"
#include "common/literal.hpp"
#include "tools/json_editors/config_editor.hpp"
#include "tools/json_editors/json_editor.hpp"
#include "tools/json_editors/mode_editor.hpp"

using namespace vexmoro;
using vexmoro::testing::ScopedDataRoot;

namespace {

// The error kinds that the tests tell apart. The enum is scoped, so Fails::Value does not clash
// with the Value class.
enum class Fails { No, Key, Type, Value, Syntax };

// Runs the callable and turns the error it throws into a Fails value that can be compared in a
// table. The message is written only on failure, so a reused string keeps its old text after a
// success. An exception of another kind passes through and fails the test.
template <typename F>
Fails failure_of(F&& f, std::string* message = nullptr) {
    try {
        f();
        return Fails::No;
    } catch (const KeyError& e) {
        if (message) *message = e.what();
        return Fails::Key;
    } catch (const TypeError& e) {
        if (message) *message = e.what();
        return Fails::Type;
    } catch (const ValueError& e) {
        if (message) *message = e.what();
        return Fails::Value;
    } catch (const SyntaxError& e) {
        if (message) *message = e.what();
        return Fails::Syntax;
    }
}

// The members cover the shapes a path walk can meet: nested maps, an empty key, a list with a
// repeated element, lists in a list, an empty map and a plain number.
const char* kDocument = R"({
    "general": {"camera": {"camera_nr": 0, "size": [640, 480]}, "name": "cam", "": "empty key"},
    "modes": {"a": ["x", "y", "x"], "b": [[1, 2], [3]]},
    "empty": {},
    "number": 5
})";

}  // namespace

TEST(JSONEditorCoercion, TextsAreReadTypedValuesKept) {
    struct Case {
        Value passed;
        Value stored;
    };
    // The form of the text picks the reading: true and false in lower case are booleans, digits
    // alone an integer, a full stop a floating number, a bracket a literal. A sign is accepted
    // only on the floating path, so " -2.5e3 " becomes -2500.0 while "-5" stays a text.
    // Underscores between digits are dropped there, so "1_0.5" gives 10.5.
    const Case cases[] = {
        {Value("true"), Value(true)},
        {Value("false"), Value(false)},
        {Value("True"), Value("True")},
        {Value("12"), Value(12)},
        {Value("0.5"), Value(0.5)},
        {Value(" -2.5e3 "), Value(-2500.0)},
        {Value("1_0.5"), Value(10.5)},
        {Value("-5"), Value("-5")},  // a sign is not a digit
        {Value(""), Value("")},
        {Value("no_equipment"), Value("no_equipment")},
        {Value("\xD9\xA3\xD9\xA1"), Value(31)},  // Arabic-Indic digits
        {Value("\xD9\xA1.\xD9\xA5"), Value(1.5)},  // ... also in a floating number
        {Value("\xC2\xA0" "0.25\xE3\x80\x80"), Value(0.25)},  // no-break and ideographic spaces around
        {Value("[1, 'a', True, None]"), Value::list({Value(1), Value("a"), Value(true), Value()})},
        {Value("{'a': (1, 2), \"b\": {3}}"),
         Value(ValueMap{{"a", Value::tuple({Value(1), Value(2)})}, {"b", Value::set({Value(3)})}})},
        {Value("[]"), Value::list()},
        {Value("{}"), Value::map()},
        // Already typed: kept as it is.
        {Value(-5), Value(-5)},
        {Value(7), Value(7)},
        {Value(5e-05), Value(5e-05)},
        {Value(1e16), Value(1e16)},
        {Value(-2.0), Value(-2.0)},
        {Value(true), Value(true)},
        {Value(), Value()},
        {Value::tuple({Value(1), Value(2)}), Value::tuple({Value(1), Value(2)})},
        {Value::set(), Value::set()},
        {Value::list({Value("12"), Value(-3)}), Value::list({Value("12"), Value(-3)})},  // elements untouched
    };
    for (const Case& c : cases) {
        Value got = JSONEditor::_to_correct_type(c.passed);
        EXPECT_EQ(got, c.stored) << c.passed.repr() << " -> " << got.repr();
        // The kind is compared on its own, so 12 stored as 12.0 is caught even if the two count as
        // equal.
        EXPECT_EQ(got.kind(), c.stored.kind()) << c.passed.repr();
    }
    // NaN is not equal to itself, so it cannot stand in the table above.
    double nan = JSONEditor::_to_correct_type(Value(NAN)).as_float();
    EXPECT_TRUE(std::isnan(nan));
}

TEST(JSONEditorCoercion, RefusedTexts) {
    struct Case {
        const char* text;
        Fails kind;
    };
    // The kind tells how far the reading got. Value means the text has the shape of a number or an
    // expression but gives no storable value, Syntax that the expression is malformed, Type that a
    // list, map or set was used as a key or a set element. A bracket anywhere starts the literal
    // reading: "word[1]" is a well-formed expression but no literal, while "abc[def" is never
    // closed.
    const Case cases[] = {
        {"help.txt", Fails::Value},       // a full stop that is no number
        {"1.2.3", Fails::Value},
        {"99999999999999999999", Fails::Value},  // beyond 64 bits
        {"\xC2\xB2", Fails::Value},        // superscript two: numeric, not a digit
        {"\xC2\xBD", Fails::Value},        // one half
        {"1.\xC2\xB2", Fails::Value},      // ... nor in a floating number
        {"[true]", Fails::Value},         // JSON words are names in the literal notation
        {"[null]", Fails::Value},
        {"[inf]", Fails::Value},
        {"{'a': f(1)}", Fails::Value},
        {"[1] + [2]", Fails::Value},
        {"word[1]", Fails::Value},
        {"abc[def", Fails::Syntax},
        {"[1, 2", Fails::Syntax},
        {" [1]", Fails::Syntax},          // the expression must start at the first character
        {"\t{}", Fails::Syntax},
        {"[1 2]", Fails::Syntax},
        {"{[1]: 2}", Fails::Type},        // unhashable key
        {"{1, {2}}", Fails::Type},
        {"{(1, [2])}", Fails::Type},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure_of([&] { JSONEditor::_to_correct_type(Value(c.text)); }), c.kind) << c.text;
}

TEST(JSONEditor, PathWalk) {
    ScopedDataRoot root;
    root.write_file("doc.json", kDocument);
    JSONEditor editor("doc.json");
    EXPECT_EQ(editor.get_data("general/camera/camera_nr"), Value(0));
    // The text after the last slash counts even when it is empty, so this path has two keys,
    // "general" and "".
    EXPECT_EQ(editor.get_data("general/"), Value("empty key"));
    // The stored map itself is handed out, not a copy; changes made through it reach the document.
    EXPECT_TRUE(editor.get_data("general/camera").same(editor.get_all_data()["general"]["camera"]));

    struct Case {
        const char* path;
        Fails kind;
    };
    // Key means that the text was not found where the walk stood, Type that the walk reached
    // something without named members. In "general/camera/size/640" the list holds the number 640,
    // which is not the text "640", so the key is missing. In "modes/a/x" the element is found, but
    // a list cannot be indexed by a text.
    const Case cases[] = {
        {"", Fails::Key},                        // the empty path is one empty key
        {"general/camera/missing", Fails::Key},
        {"General/camera", Fails::Key},          // case-sensitive
        {"general//camera", Fails::Key},
        {"empty/x/y", Fails::Key},               // an empty map on the way
        {"number/x", Fails::Type},               // a number holds nothing
        {"general/camera/size/640", Fails::Key},  // elements are compared with the text
        {"modes/a/x/y", Fails::Type},
        {"modes/a/x", Fails::Type},              // found among a list's elements, not a member
        {"general/name/a", Fails::Type},         // found inside a text
        {"general/name/a/b", Fails::Type},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(failure_of([&] { editor.get_data(c.path); }, &message), c.kind) << c.path;
        // Only the missing path has a fixed text; the wording of the type errors is left open.
        if (c.kind == Fails::Key) {
            EXPECT_EQ(message, "JSON path does not exist") << c.path;
        }
    }
}

TEST(JSONEditor, UpdateReplacesInPlaceAndFailedUpdateKeepsUnsavedChanges) {
    ScopedDataRoot root;
    root.write_file("doc.json", kDocument);
    JSONEditor editor("doc.json");
    // Taken before the update and used after it, to show that the editor changes the existing map
    // instead of building a new document.
    Value general = editor.get_data("general");
    editor.update("general/camera/camera_nr", Value("3"));
    EXPECT_EQ(general["camera"]["camera_nr"], Value(3));  // visible through a map handed out before

    // This holder keeps the camera map alive after the document lets go of it.
    Value old_camera = general["camera"];
    editor.update("general/camera", Value("{'w': 1}"));  // a whole map is replaced
    EXPECT_EQ(editor.get_data("general/camera"), Value(ValueMap{{"w", Value(1)}}));
    EXPECT_EQ(old_camera["camera_nr"], Value(3));           // the old holder keeps the old value
    EXPECT_EQ(editor.get_all_data().as_map().keys()[0], "general");  // member keeps its place

    std::string before = editor.get_all_data().repr();
    std::string message;
    // update() never creates a member; that is left to add().
    EXPECT_EQ(failure_of([&] { editor.update("general/missing", Value(1)); }, &message), Fails::Key);
    EXPECT_EQ(message, "JSON path does not exist");
    // The path exists, so here the coercion refuses: a full stop makes the text a number, and
    // "x.y" is none.
    EXPECT_EQ(failure_of([&] { editor.update("general/name", Value("x.y")); }), Fails::Value);
    EXPECT_EQ(failure_of([&] { editor.update("modes/a/x", Value(1)); }), Fails::Type);
    EXPECT_EQ(editor.get_all_data().repr(), before);  // nothing lost, nothing changed
    // Without a save the file keeps its first text, including the successful updates' old values.
    EXPECT_EQ(root.read_file("doc.json"), kDocument);
}

TEST(JSONEditor, AddSetsMembersWithoutCoercion) {
    ScopedDataRoot root;
    root.write_file("doc.json", kDocument);
    JSONEditor editor("doc.json");
    // update() would turn this text into the number 12; add() keeps it a text.
    editor.add("", Value("12"), "top");
    editor.add("general/camera", Value(1), "camera_nr");  // existing member keeps its place
    editor.add("empty", Value::list(), "new");
    Value doc = editor.get_all_data();
    EXPECT_EQ(doc["top"], Value("12"));
    EXPECT_EQ(doc.as_map().keys().back(), "top");
    EXPECT_EQ(doc["general"]["camera"].as_map().keys(), (std::vector<std::string>{"camera_nr", "size"}));
    EXPECT_EQ(doc["general"]["camera"]["camera_nr"], Value(1));
    EXPECT_EQ(doc["empty"]["new"], Value::list());

    std::string before = doc.repr();
    EXPECT_EQ(failure_of([&] { editor.add("missing", Value(1), "k"); }), Fails::Key);
    EXPECT_EQ(failure_of([&] { editor.add("number", Value(1), "k"); }), Fails::Type);
    // The path is found but leads to a list, which cannot take a named member.
    EXPECT_EQ(failure_of([&] { editor.add("general/camera/size", Value(1), "k"); }), Fails::Type);
    EXPECT_EQ(editor.get_all_data().repr(), before);
}

TEST(JSONEditor, SaveWritesTheDocumentInTheSavedFormat) {
    ScopedDataRoot root;
    root.write_file("doc.json", R"({"b": 2, "text": "caf\u00e9", "n": 2, "l": [], "m": {}})");
    JSONEditor editor("doc.json");
    // The file holds the integer 2; the new value must be saved as 2.0 to stay a floating number
    // when read again.
    editor.update("n", Value(2.0));
    editor.add("", Value::tuple({Value::tuple({Value("x")}), Value(1e-05)}), "t");
    editor.save();
    // The saved form has four spaces per level, non-ASCII characters as escapes, empty lists and
    // maps on one line, tuples written as arrays and no line break at the end.
    EXPECT_EQ(root.read_file("doc.json"),
              "{\n    \"b\": 2,\n    \"text\": \"caf\\u00e9\",\n    \"n\": 2.0,\n    \"l\": [],\n    \"m\": {},\n"
              "    \"t\": [\n        [\n            \"x\"\n        ],\n        1e-05\n    ]\n}");
}

TEST(JSONEditor, ListConversion) {
    ScopedDataRoot root;
    root.write_file("doc.json", R"({"a": ["x", "y", "x"], "b": {"c": [[1, 2], []]}})");
    // The conversion reaches lists at any depth, empty ones included.
    JSONEditor tuples("doc.json", "tuple");
    EXPECT_EQ(tuples.get_data("b/c"), Value::tuple({Value::tuple({Value(1), Value(2)}), Value::tuple()}));
    root.write_file("flat.json", R"({"a": ["x", "y", "x"]})");
    // As a set, the three elements x, y, x become two.
    JSONEditor sets("flat.json", "set");
    Value a = sets.get_data("a");
    EXPECT_TRUE(a.is_set());
    EXPECT_EQ(a.size(), 2u);
    sets.add("", Value::list({Value(1)}), "later");
    EXPECT_TRUE(sets.get_data("later").is_list());  // only loading converts
    EXPECT_EQ(failure_of([] { JSONEditor("doc.json", "frozenset"); }), Fails::Type);
    root.write_file("nested.json", R"({"a": [[1]]})");
    // The inner list would become a set inside a set, and a set cannot be an element of another.
    EXPECT_EQ(failure_of([] { JSONEditor("nested.json", "set"); }), Fails::Type);
}

TEST(JSONEditor, BadFilesAreRefusedAndLeftAlone) {
    ScopedDataRoot root;
    // Returns the text of the missing-file error; the editor is built only for its constructor's
    // effect.
    auto missing_message = [&](const std::string& rel) {
        try {
            JSONEditor editor(rel);
        } catch (const FileNotFoundError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(missing_message("nothing.json"), "Missing data file: " + root.file("nothing.json"));
    // The ending is compared with its case, so an existing file is still reported as missing.
    root.write_file("upper.JSON", "{}");
    EXPECT_EQ(missing_message("upper.JSON"), "Missing data file: " + root.file("upper.JSON"));
    root.write_file("../outside.json", "{}");  // never leaves the data folder
    EXPECT_EQ(missing_message("../outside.json"), "Missing data file: " + root.file("../outside.json"));
    // Backslashes are read as slashes before the path is checked, so the message shows slashes and
    // the way out of the folder is refused in this spelling too.
    EXPECT_EQ(missing_message("sub\\..\\..\\outside.json"), "Missing data file: " + root.file("sub/../../outside.json"));
    root.write_file("text.txt", "{}");
    EXPECT_EQ(missing_message("text.txt"), "Missing data file: " + root.file("text.txt"));

    // The comma after the 2 is not allowed in JSON; the error has to name the line where it
    // stands.
    root.write_file("bad.json", "{\n    \"a\": [1, 2,]\n}");
    std::string message;
    EXPECT_EQ(failure_of([] { JSONEditor("bad.json"); }, &message), Fails::Value);
    EXPECT_NE(message.find("line 2 column"), std::string::npos) << message;
    EXPECT_EQ(root.read_file("bad.json"), "{\n    \"a\": [1, 2,]\n}");

    root.write_file("sub/trace.json", R"({"x": 1})");
    // Subfolders of the data folder are allowed, with either kind of slash.
    EXPECT_EQ(JSONEditor("sub\\trace.json").get_data("x"), Value(1));
}

TEST(JSONEditor, FailedSaveLeavesFileAndDocument) {
    ScopedDataRoot root;
    root.write_file("doc.json", R"({"a": 1})");
    JSONEditor editor("doc.json");
    editor.update("a", Value(2));
    std::filesystem::rename(root.data_dir(), root.root() + "/moved");  // the folder is gone: nowhere to write
    EXPECT_THROW(editor.save(), OSError);
    // The folder comes back with the old file in it, so what follows shows what the failed save
    // left behind.
    std::filesystem::rename(root.root() + "/moved", root.data_dir());
    EXPECT_EQ(root.read_file("doc.json"), R"({"a": 1})");
    EXPECT_EQ(editor.get_data("a"), Value(2));
    // The change was kept in memory, so saving again is enough and nothing has to be entered
    // twice.
    editor.save();
    EXPECT_EQ(root.read_file("doc.json"), "{\n    \"a\": 2\n}");
}

TEST(JSONEditor, NestingLimitHoldsForFilesAndStoredValues) {
    ScopedDataRoot root;
    // Far deeper than the limit, so reading has to stop at the limit and not recurse to the end.
    root.write_file("deep.json", "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
    std::string message;
    EXPECT_EQ(failure_of([] { JSONEditor("deep.json", "tuple"); }, &message), Fails::Value);
    // The map is level 1 and the first bracket, at char 6, is level 2. Level 501 is therefore
    // opened at char 6 + 499 = 505, which is column 506.
    EXPECT_EQ(message,
              root.file("deep.json") + ": nesting deeper than 500 levels: line 1 column 506 (char 505); mend the file");

    root.write_file("doc.json", R"({"a": {"b": 1}, "c": 2})");
    JSONEditor editor("doc.json");
    const std::string before = editor.get_all_data().repr();
    auto brackets = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // "a/b" lies two maps deep: a value may add 498 levels, whether it comes as a text or a value.
    editor.update("a/b", Value(brackets(498)));
    // Puts the first value back, so the comparison at the end can use the text taken before.
    editor.update("a/b", Value(1));
    // Two maps and 499 lists make 501 levels, one too many. The limit counts from the top of the
    // document, not from the value.
    EXPECT_EQ(failure_of([&] { editor.update("a/b", Value(brackets(499))); }, &message), Fails::Value);
    EXPECT_EQ(message, "cannot store a value with nesting deeper than 500 levels");
    EXPECT_EQ(failure_of([&] { editor.add("a", read_literal(brackets(499)), "new"); }), Fails::Value);
    EXPECT_EQ(failure_of([&] { editor.update("c", Value(brackets(600))); }), Fails::Value);
    // Copies of a Value share one map, so this map contains itself and has no end; the depth check
    // must stop at the limit instead of following it.
    Value holds_itself = Value::map();
    holds_itself.as_map().set("me", holds_itself);
    EXPECT_EQ(failure_of([&] { editor.update("c", holds_itself); }), Fails::Value);
    EXPECT_EQ(failure_of([&] { editor.add("", holds_itself, "d"); }), Fails::Value);
    // Breaks the cycle, so that the map no longer holds itself.
    holds_itself.as_map().clear();
    EXPECT_EQ(editor.get_all_data().repr(), before);
}

// Members the file's format makes texts are stored as texts: no coercion turns a name into a
// number, a boolean or a list.
TEST(JSONEditor, TextMembersKeepTextsAsTheyAre) {
    ScopedDataRoot root;
    root.set("mode_controller.json", "current_mode", Value("a"));
    root.set("mode_controller.json", "mode_labels/a", Value("A"));
    ModeEditor modes;
    // Coercion would turn "2", "true" and "[1, 2]" into other kinds and refuse "v1.2" and
    // "help.txt" for their full stops; as names they must come back unchanged.
    for (const char* name : {"2", "v1.2", "true", "[1, 2]", "-5", "help.txt"}) {
        modes.update("current_mode", Value(name));
        EXPECT_EQ(modes.get_data("current_mode"), Value(name));
        modes.update("mode_labels/a", Value(name));
        EXPECT_EQ(modes.get_data("mode_labels/a"), Value(name));
    }
    std::string message;
    // A text member is not converted in the other direction either: a number is refused, not
    // printed into a text.
    EXPECT_EQ(failure_of([&] { modes.update("current_mode", Value(2)); }, &message), Fails::Type);
    EXPECT_EQ(message, "current_mode holds text, not int");
    modes.save();
    // The last name of the loop is the one saved, and loading it again does not coerce it.
    EXPECT_EQ(ModeEditor().get_data("current_mode"), Value("help.txt"));

    root.set_config("modules/body/mode", Value("no_equipment"));
    ConfigEditor config;
    config.update("modules/body/mode", Value("12"));
    EXPECT_EQ(config.get_data("modules/body/mode"), Value("12"));
    config.update("general/camera/camera_nr", Value("3"));  // other members are still coerced
    EXPECT_EQ(config.get_data("general/camera/camera_nr"), Value(3));
}

TEST(JSONEditor, InvalidUtf8IsRefusedBeforeAnythingChanges) {
    ScopedDataRoot root;
    root.write_file("doc.json", R"({"name": "a", "list": [], "map": {}})");
    JSONEditor editor("doc.json");
    const std::string before = editor.get_all_data().repr();
    const char* invalid[] = {
        "caf\xE9",            // a Latin-1 byte
        "\xC0\xAF",           // overlong "/"
        "\xE0\x80\xAF",       // overlong, three bytes
        "\xED\xA0\x80",       // an encoded surrogate half
        "\xF4\x90\x80\x80",   // beyond U+10FFFF
        "\xE2\x82",           // cut short
        "\x80",               // a stray continuation byte
    };
    // The bad text is tried as a plain value, inside a list, as a key of a map, as an added value
    // and as the name of an added member, since all of these would end up in the saved file.
    for (const char* text : invalid) {
        std::string message;
        EXPECT_EQ(failure_of([&] { editor.update("name", Value(text)); }, &message), Fails::Value) << text;
        // rfind with position 0 matches only at the start of the message; the byte that follows
        // differs from row to row.
        EXPECT_EQ(message.rfind("text is not valid UTF-8 (byte 0x", 0), 0u) << message;
        EXPECT_EQ(failure_of([&] { editor.update("list", Value::list({Value(text)})); }), Fails::Value);
        EXPECT_EQ(failure_of([&] { editor.update("map", Value(ValueMap{{text, Value(1)}})); }), Fails::Value);
        EXPECT_EQ(failure_of([&] { editor.add("map", Value(text), "k"); }), Fails::Value);
        EXPECT_EQ(failure_of([&] { editor.add("map", Value(1), text); }), Fails::Value);
    }
    EXPECT_EQ(editor.get_all_data().repr(), before);
    // A lone surrogate written as an escape is no character either.
    EXPECT_EQ(failure_of([&] { editor.update("list", Value("['\\ud800']")); }, nullptr), Fails::Value);

    // Valid text of every length comes back unchanged after a save.
    const std::string valid = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF";
    // The text has characters of one, two, three and four bytes and ends with U+10FFFF, the
    // highest one allowed.
    editor.update("name", Value(valid));
    editor.save();
    EXPECT_EQ(JSONEditor("doc.json").get_data("name"), Value(valid));
}

TEST(JSONEditor, ModifiedTellsWhetherTheDocumentDiffersFromTheFile) {
    ScopedDataRoot root;
    root.write_file("doc.json", R"({"a": 1, "m": {"x": [1, 1]}})");
    // Loaded as a set, [1, 1] shrinks to one element and would be saved differently from the file,
    // so the comparison must start from the document as loaded.
    JSONEditor editor("doc.json", "set");
    EXPECT_FALSE(editor.modified());  // loading and its list conversion are no change
    editor.update("a", Value(1));
    EXPECT_FALSE(editor.modified());  // the same value again
    editor.update("a", Value(1.0));
    EXPECT_TRUE(editor.modified());  // 1.0 is saved differently from 1
    editor.update("a", Value(1));
    EXPECT_FALSE(editor.modified());
    // No editor method sees this write, so modified() has to look at the document itself; a flag
    // set by update() would miss it.
    editor.get_data("m").as_map().set("y", Value(2));  // through a map handed out
    EXPECT_TRUE(editor.modified());

    JSONEditor unchanged("doc.json");
    root.write_file("doc.json", R"({"edited": true})");  // someone else edits the file meanwhile
    // Nothing was changed through this editor, so it must not write its older copy over the other
    // person's edit.
    unchanged.save_if_modified();
    EXPECT_EQ(root.read_file("doc.json"), R"({"edited": true})");
    // This editor does hold a change and writes its whole document, which replaces the edit made
    // outside.
    editor.save_if_modified();
    EXPECT_EQ(JSONEditor("doc.json").get_data("m/y"), Value(2));
    EXPECT_FALSE(editor.modified());
}

// Readers of settings that change while the system runs read them again when the revision moved.
TEST(JSONEditor, TheRevisionCountsEveryChangeMadeThroughTheEditor) {
    ScopedDataRoot root;
    root.write_file("doc.json", R"({"a": 1, "m": {}})");
    JSONEditor editor("doc.json");
    // Only whether the number moved matters to a reader, so the test never looks at its value.
    uint64_t seen = editor.revision();
    // Tells whether the revision differs from the last look and remembers the new one, so a call
    // answers for the steps since the previous call.
    auto moved = [&] {
        const bool changed = editor.revision() != seen;
        seen = editor.revision();
        return changed;
    };
    editor.get_data("a");
    editor.get_all_data();
    editor.save();
    EXPECT_FALSE(moved()) << "reading and saving change nothing";
    editor.update("a", Value(2));
    EXPECT_TRUE(moved());
    editor.update("a", Value(2));
    EXPECT_TRUE(moved()) << "a write of the same value still counts";
    editor.add("m", Value(3), "b");
    EXPECT_TRUE(moved());
    // The refusal must come before the count goes up, or readers would read again for nothing.
    EXPECT_THROW(editor.update("missing", Value(1)), KeyError);
    EXPECT_FALSE(moved()) << "a refused change is none";
    editor._read_data();
    EXPECT_TRUE(moved()) << "the file read again";
}

TEST(JSONEditor, TheTopOfADataFileMustBeAMap) {
    ScopedDataRoot root;
    // These texts are valid JSON, so parsing succeeds and it is the check of the top value that
    // refuses them, with a type error.
    for (const char* text : {"[]", "1", "\"text\"", "null"}) {
        root.write_file("doc.json", text);
        std::string message;
        EXPECT_EQ(failure_of([] { JSONEditor("doc.json"); }, &message), Fails::Type) << text;
        // Only the start of the message is compared, because the kind named after it changes with
        // the text.
        EXPECT_EQ(message.rfind(root.file("doc.json") + ": the top of a data file must be a map, not ", 0), 0u)
            << message;
    }
}
