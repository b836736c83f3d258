// Settings read from the configuration: a value that does not fit the conversion its reader asks
// for names the file and the configuration path, keeping the error's kind; values that fit
// convert as any Value does.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "support/data_root.hpp"
#include "tools/config.hpp"

namespace vexmoro {
namespace {

using testing::ScopedDataRoot;

// Runs read and returns the message of the failure it ends in. A different kind of exception comes
// back with a prefix, and a normal return as "no failure", so one string comparison checks both
// kind and message and a mismatch prints what really happened.
template <class Kind>
std::string failure(const std::function<void()>& read) {
    try {
        read();
    } catch (const Kind& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("another kind: ") + e.what();
    }
    return "no failure";
}

TEST(Setting, AValueThatDoesNotFitNamesTheFileAndThePath) {
    ScopedDataRoot root;
    // One member for each sort of value the messages describe. NaN and infinity are built in code
    // because standard JSON has no notation for them.
    root.set_config("probe", Value::map({{"list", Value::list({Value(640)})},
                                         {"nan", Value(std::nan(""))},
                                         {"infinite", Value(HUGE_VAL)},
                                         {"text", Value("seven")},
                                         {"long_text", Value(std::string(60, 'x'))},
                                         {"number", Value(7)},
                                         {"null", Value()},
                                         {"object", Value::map({{"inner", Value(true)}})}}));
    Config& config = Config::getinstance();
    // The start of each expected message; the tables below hold only what follows it.
    const std::string file = root.file("config.json") + ": ";
    // One of the two messages is filled in for each case. A value of the wrong type gives a
    // TypeError; a number that cannot be converted or lies out of range gives a ValueError, as 7
    // does when 8 to 9 is asked for.
    struct Case {
        const char* what;
        std::function<void()> read;
        std::string type_error;   // empty: a ValueError is expected instead
        std::string value_error;
    } cases[] = {
        {"list as int", [&] { config.get_data("probe/list").as_int(); }, "probe/list must be a whole number, not a list", ""},
        {"NaN as int", [&] { config.get_data("probe/nan").as_int(); }, "", "probe/nan must be a whole number, not NaN"},
        {"Infinity as int", [&] { config.get_data("probe/infinite").as_int(); }, "",
         "probe/infinite must be a whole number, not Infinity"},
        {"text as float", [&] { config.get_data("probe/text").as_float(); }, "probe/text must be a number, not \"seven\"",
         ""},
        {"long text as bool", [&] { config.get_data("probe/long_text").as_bool(); },
         "probe/long_text must be true or false, not a long string", ""},
        {"number as text", [&] { config.get_data("probe/number").as_text(); }, "probe/number must be a string, not 7", ""},
        {"null as list", [&] { config.get_data("probe/null").as_list(); }, "probe/null must be a list, not null", ""},
        {"number as object", [&] { config.get_data("probe/number").as_map(); }, "probe/number must be an object, not 7",
         ""},
        {"object as number", [&] { config.get_data("probe/object").as_float(); },
         "probe/object must be a number, not an object", ""},
        {"member of an object", [&] { config.get_data("probe/object")["inner"].as_int(); },
         "probe/object/inner must be a whole number, not true", ""},
        {"element of a list", [&] { config.get_data("probe/list")[0].as_text(); },
         "probe/list/0 must be a string, not 640", ""},
        {"element taken in a loop", [&] {
             // An element met in a loop still knows its place: the first one reports itself as
             // probe/list/0, the same as when it is taken by index.
             for (const Setting& element : config.get_data("probe/list").elements()) element.as_text();
         }, "probe/list/0 must be a string, not 640", ""},
        {"member taken in a loop", [&] {
             // The same for members: the key joins the path, so true under inner is reported as
             // probe/object/inner.
             for (const auto& [key, member] : config.get_data("probe/object").members()) member.as_int();
         }, "probe/object/inner must be a whole number, not true", ""},
        {"a number beyond its range", [&] { config.get_data("probe/number").as_int_in(8, 9); }, "",
         "probe/number must be a whole number from 8 to 9, not 7"},
        {"a step through a number", [&] { config.get_data("probe/number/deeper"); },
         "probe/number must be an object, not 7", ""},
        {"a step through a list", [&] { config.get_data("probe/list/0"); }, "probe/list must be an object, not a list",
         ""},
        {"a number has no keys", [&] { config.get_data("probe/number").contains("x"); },
         "probe/number must be an object or a list, not 7", ""},
    };
    for (const auto& c : cases) {
        // Adds the case's name to a failure, since all cases are checked by the same two lines.
        SCOPED_TRACE(c.what);
        // The empty string picks the branch, so a case must leave type_error empty to have its
        // value_error looked at.
        if (!c.type_error.empty()) {
            EXPECT_EQ(failure<TypeError>(c.read), file + c.type_error);
        } else {
            EXPECT_EQ(failure<ValueError>(c.read), file + c.value_error);
        }
    }
    // What is missing is named with the editor's failure, and what fits converts as before.
    EXPECT_EQ(failure<KeyError>([&] { config.get_data("probe/absent"); }), file + "probe/absent: JSON path does not exist");
    // Taking a member from a value already in hand words a missing key differently from get_data,
    // which walks a whole path.
    EXPECT_EQ(failure<KeyError>([&] { config.get_data("probe/object")["absent"]; }),
              file + "probe/object/absent is missing");
    // Index 1 is the first one past the end of a list with one element.
    EXPECT_EQ(failure<IndexError>([&] { config.get_data("probe/list")[1]; }),
              file + "probe/list has no element 1 (it has 1)");
    EXPECT_EQ(config.get_data("probe/list")[0].as_int(), 640);
    // A whole number fits where a float is asked for; the reverse failures above concern NaN and
    // infinity.
    EXPECT_EQ(config.get_data("probe/number").as_float(), 7.0);
    EXPECT_TRUE(config.get_data("probe/object").contains("inner"));
    // The document's own value: a change through it is the configuration's.
    config.get_data("probe/object").as_map().set("inner", Value(false));
    // Read again from the root by its full path: inner was true at the start, so false proves that
    // as_map gave access to the stored value and not to a copy.
    EXPECT_EQ(config.get_data("probe/object/inner"), Value(false));
}

}  // namespace
}  // namespace vexmoro
