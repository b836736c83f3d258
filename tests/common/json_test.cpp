#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "common/json.hpp"
#include "common/nesting.hpp"

using namespace vexmoro;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(Json, ReadsKindsOrderDuplicatesAndNonFiniteWords) {
    Value doc = read_json_file(VEXMORO_FIXTURES "/json/document.json");
    EXPECT_EQ(doc.as_map().keys(), (std::vector<std::string>{"text", "numbers", "flags", "empty", "nested", "dup", "order"}));
    EXPECT_EQ(doc["dup"], Value(2));  // last duplicate wins, in the first one's place
    EXPECT_EQ(doc["text"].as_text(), "caf\xC3\xA9 \xF0\x9F\x98\x80 tab\there \"q\" back\\slash a/b \x01 \x7F");
    const Value& n = doc["numbers"];
    EXPECT_TRUE(n[0].is_int());
    EXPECT_TRUE(n[2].is_float());
    EXPECT_EQ(n[1], Value(-7));
    EXPECT_TRUE(std::isnan(n[9].as_float()));
    EXPECT_EQ(n[10].as_float(), INFINITY);
    EXPECT_EQ(n[11].as_float(), -INFINITY);
    EXPECT_TRUE(doc["flags"][2].is_none());
}

TEST(Json, NonFiniteWordsOnlyOutsideTexts) {
    Value doc = parse_json(R"(["NaN", NaN, "-Infinity", {"Infinity": -Infinity}])");
    EXPECT_EQ(doc[0], Value("NaN"));
    EXPECT_TRUE(std::isnan(doc[1].as_float()));
    EXPECT_EQ(doc[2], Value("-Infinity"));
    EXPECT_EQ(doc[3]["Infinity"].as_float(), -INFINITY);
}

TEST(Json, SyntaxErrorsNameLineAndColumn) {
    struct Case {
        const char* text;
        const char* where;
    };
    const Case cases[] = {
        {"{\n  \"a\": tru\n}", "line 2 column"},
        {"{\"a\": 1,}", "line 1 column 9"},
        {"", "line 1 column 1"},
        {"[1, 2", "line 1 column"},
        {"{NaN: 1}", "line 1 column 2"},  // the word is a value, never a key
        {"[-NaN]", "line 1 column"},
        {"[1] [2]", "line 1 column 5"},
    };
    for (const Case& c : cases) {
        try {
            parse_json(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ValueError& e) {
            EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << c.text << " -> " << e.what();
        }
    }
}

TEST(Json, WritesTheSavedFormatByteForByte) {
    Value doc = read_json_file(VEXMORO_FIXTURES "/json/document.json");
    EXPECT_EQ(dump_json(doc), slurp(VEXMORO_FIXTURES "/json/document_saved.json"));
}

TEST(Json, WritesTuplesAndSetsAsArraysAndEmptyTopLevels) {
    EXPECT_EQ(dump_json(Value::map()), "{}");
    EXPECT_EQ(dump_json(Value::list()), "[]");
    EXPECT_EQ(dump_json(Value::set()), "[]");
    EXPECT_EQ(dump_json(Value::tuple({Value::tuple({Value(1)}), Value::set({Value("a")})})),
              "[\n    [\n        1\n    ],\n    [\n        \"a\"\n    ]\n]");
}

namespace {

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string value_error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const ValueError& e) {
        return e.what();
    }
    return "no ValueError";
}

}  // namespace

TEST(Json, NestingBeyondTheLimitIsRefusedWithItsPlace) {
    EXPECT_NO_THROW(parse_json(nested_arrays(500)));
    EXPECT_NO_THROW(parse_json("{\"a\": " + nested_arrays(499) + "}"));
    EXPECT_EQ(value_error_of([] { parse_json(nested_arrays(501)); }),
              "nesting deeper than 500 levels: line 1 column 501 (char 500)");
    EXPECT_EQ(value_error_of([] { parse_json("{\"[[[\": \n" + std::string(100000, '{')); }),
              "nesting deeper than 500 levels: line 2 column 500 (char 508)");  // brackets in texts do not count
}

TEST(Json, NumbersBeyondTheirRange) {
    Value doc = parse_json("[1e400, -1e400, 1e-400, 9223372036854775807, -9223372036854775808, 1.5E+308]");
    EXPECT_EQ(doc[0].as_float(), INFINITY);
    EXPECT_EQ(doc[1].as_float(), -INFINITY);
    EXPECT_EQ(doc[2].as_float(), 0.0);
    EXPECT_EQ(doc[3], Value(static_cast<long long>(INT64_MAX)));
    EXPECT_EQ(doc[4], Value(static_cast<long long>(INT64_MIN)));
    EXPECT_EQ(doc[5].as_float(), 1.5e308);
    // Integers are never turned into floats: beyond 64 bits they are refused, with their place.
    EXPECT_EQ(value_error_of([] { parse_json("{\"a\": [1,\n 123456789012345678901234567890]}"); }),
              "integer 123456789012345678901234567890 does not fit in 64 bits: line 2 column 2 (char 11)");
    EXPECT_EQ(value_error_of([] { parse_json("[9223372036854775808]"); }),
              "integer 9223372036854775808 does not fit in 64 bits: line 1 column 2 (char 1)");
    EXPECT_EQ(value_error_of([] { parse_json("[-9223372036854775809]"); }),
              "integer -9223372036854775809 does not fit in 64 bits: line 1 column 2 (char 1)");
}

TEST(Json, ReadFailuresNameTheFile) {
    namespace fs = std::filesystem;
    fs::path file = fs::temp_directory_path() / ("vexmoro-json-deep-" + std::to_string(::getpid()) + ".json");
    { std::ofstream(file) << nested_arrays(100000); }
    EXPECT_EQ(value_error_of([&] { read_json_file(file.string()); }),
              file.string() + ": nesting deeper than 500 levels: line 1 column 501 (char 500)");
    fs::remove(file);
}

TEST(Json, WriterRefusesWhatTheReaderWould) {
    Value deep = Value::list();
    for (int i = 1; i < 500; ++i) deep = Value::list({deep});
    EXPECT_EQ(nesting_depth(deep), 500u);
    EXPECT_EQ(parse_json(dump_json(deep)), deep);
    Value deeper = Value::list({deep});
    EXPECT_EQ(nesting_depth(deeper), 501u);
    EXPECT_EQ(value_error_of([&] { dump_json(deeper); }), "cannot write a value with nesting deeper than 500 levels");
    Value holds_itself = Value::map();
    holds_itself.as_map().set("me", holds_itself);
    EXPECT_EQ(nesting_depth(holds_itself), 501u);
    EXPECT_THROW(dump_json(holds_itself), ValueError);
    holds_itself.as_map().clear();  // let it go
}
