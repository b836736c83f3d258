// A person's data file merged with an updated shipped file: what the person changed stays, what the
// update changed and the person did not reaches them.
#include <gtest/gtest.h>

#include "common/json.hpp"
#include "tools/json_editors/document_merge.hpp"

using namespace vexmoro;

namespace {

// One merge scenario held as JSON texts, so a row shows the inputs and the result side by side.
struct Case {
    const char* what;
    const char* base;  // nullptr: not known
    const char* mine;
    const char* shipped;
    const char* merged;
    // Slash-joined paths of the members taken over from the shipped side, in shipped order. A map
    // that comes in whole is one entry; its members are not listed.
    std::vector<std::string> added;
};

// The base decides who changed a value: mine differing from it is the person's change, shipped
// differing from it is the update's. In the fourth row the base has x=1, y=1, mine has x=2 and
// shipped has y=3, which gives x=2, y=3. Lists are not opened: [1, 2, 7] against [0, 1, 2] gives
// the person's list, and the shipped 0 does not come in.
const Case kCases[] = {
    {"a value only the update changed takes the new one", R"({"a": 1, "b": 2})", R"({"a": 1, "b": 2})",
     R"({"a": 1, "b": 3})", R"({"a": 1, "b": 3})", {}},
    {"a value only the person changed stays", R"({"a": 1, "b": 2})", R"({"a": 5, "b": 2})", R"({"a": 1, "b": 2})",
     R"({"a": 5, "b": 2})", {}},
    {"the person's value wins where both changed it", R"({"a": 1})", R"({"a": 5})", R"({"a": 9})", R"({"a": 5})", {}},
    {"maps merge member by member at any depth", R"({"m": {"x": 1, "y": 1}})", R"({"m": {"x": 2, "y": 1}})",
     R"({"m": {"x": 1, "y": 3}})", R"({"m": {"x": 2, "y": 3}})", {}},
    {"lists are taken whole", R"({"l": [1, 2]})", R"({"l": [1, 2, 7]})", R"({"l": [0, 1, 2]})",
     R"({"l": [1, 2, 7]})", {}},
    {"a member the update added comes in, after the others", R"({"a": 1})", R"({"a": 2, "mine": true})",
     R"({"new": {"n": 1}, "a": 1})", R"({"a": 2, "mine": true, "new": {"n": 1}})", {"new"}},
    {"a member the update removed goes unless the person changed it", R"({"a": 1, "b": 2, "c": 3})",
     R"({"a": 1, "b": 5, "c": 3})", R"({"c": 3})", R"({"b": 5, "c": 3})", {}},
    {"of a map the update removed, only what the person changed in it stays", R"({"a": 1, "m": {"x": 1, "y": 1}})",
     R"({"a": 1, "m": {"x": 2, "y": 1}})", R"({"a": 1})", R"({"a": 1, "m": {"x": 2}})", {}},
    {"a map the update removed goes at any depth when the person's changes in it were removals too",
     R"({"m": {"n": {"x": 1, "y": 1}, "k": 1}})", R"({"m": {"n": {"x": 1}, "k": 1}})", R"({})", R"({})", {}},
    {"a member the person removed stays removed", R"({"a": 1, "b": 2})", R"({"a": 1})", R"({"a": 1, "b": 4})",
     R"({"a": 1})", {}},
    {"the person's own member stays", R"({"a": 1})", R"({"a": 1, "wave": {"x": 1}})", R"({"a": 2})",
     R"({"a": 2, "wave": {"x": 1}})", {}},
    {"without a base the person's values stay and missing ones are filled, maps whole",
     nullptr, R"({"a": 5, "m": {"x": 2}})", R"({"a": 1, "m": {"x": 1, "y": 1}, "n": {"z": [1]}, "k": null})",
     R"({"a": 5, "m": {"x": 2, "y": 1}, "n": {"z": [1]}, "k": null})", {"m/y", "n", "k"}},
    {"a value that is a map on one side only is the person's", R"({"a": 1})", R"({"a": {"x": 1}})",
     R"({"a": 2})", R"({"a": {"x": 1}})", {}},
};

TEST(MergeDocuments, KeepsThePersonsChangesAndTakesTheUpdatesOthers) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The optional keeps the parsed base alive while its address is passed on; a null pointer
        // tells the merge that no base is known.
        const std::optional<Value> base = c.base ? std::optional<Value>(parse_json(c.base)) : std::nullopt;
        std::vector<std::string> added;
        const Value merged = merge_documents(base ? &*base : nullptr, parse_json(c.mine), parse_json(c.shipped), &added);
        // Compared as saved, so member order counts.
        EXPECT_EQ(dump_json(merged), dump_json(parse_json(c.merged)));
        // Vectors compare in order, so the row without a base expects m/y, n, k in that sequence.
        EXPECT_EQ(added, c.added);
    }
}

TEST(MergeDocuments, NeitherInputIsChanged) {
    const Value base = parse_json(R"({"m": {"x": 1}})");
    const Value mine = parse_json(R"({"m": {"x": 1}})");
    const Value shipped = parse_json(R"({"m": {"x": 2}})");
    Value merged = merge_documents(&base, mine, shipped);
    // A Value can share its map with other holders, so this write would show up in an input if the
    // merge had handed back that input's own map.
    merged.as_map().find("m")->as_map().set("x", Value(3));
    // Both were parsed from the same text, so a change to just one of them breaks the equality.
    EXPECT_EQ(dump_json(mine), dump_json(base));
    EXPECT_EQ(shipped["m"]["x"], Value(2));
}

}  // namespace
