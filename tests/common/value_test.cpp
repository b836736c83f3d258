#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/formatting.hpp"
#include "common/value.hpp"

using namespace vexmoro;

TEST(FormatFloat, MatchesPythonRepr) {
    struct Case { double v; const char* want; } cases[] = {
        {2.0, "2.0"}, {0.5, "0.5"}, {-2.0, "-2.0"}, {0.0001, "0.0001"}, {1e-05, "1e-05"},
        {1e16, "1e+16"}, {1.5e16, "1.5e+16"}, {123456789012345.6, "123456789012345.6"},
        {0.1 + 0.2, "0.30000000000000004"}, {1e15, "1000000000000000.0"}, {-0.0, "-0.0"},
        {2.5e-07, "2.5e-07"}, {1e100, "1e+100"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_float(c.v), c.want) << c.want;
    EXPECT_EQ(format_float(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(format_float_json(-std::numeric_limits<double>::infinity()), "-Infinity");
    EXPECT_EQ(format_float_json(std::nan("")), "NaN");
}

TEST(PyRound, HalfToEven) {
    EXPECT_EQ(py_round(0.5), 0.0);
    EXPECT_EQ(py_round(1.5), 2.0);
    EXPECT_EQ(py_round(2.5), 2.0);
    EXPECT_EQ(py_round(-2.5), -2.0);
    EXPECT_DOUBLE_EQ(py_round(2.675, 2), 2.67);  // 2.675 is stored just below the half
    EXPECT_DOUBLE_EQ(py_round(0.125, 2), 0.12);
}

TEST(Value, ContainersAreSharedUntilDeepCopied) {
    Value m = Value::map({{"a", Value::list({1, 2})}});
    Value alias = m;
    Value inner = m["a"];
    inner.append(3);
    EXPECT_EQ(alias["a"].size(), 3u);
    Value copy = m.deep_copy();
    copy["a"].append(4);
    EXPECT_EQ(m["a"].size(), 3u);
    EXPECT_TRUE(alias.same(m));
    EXPECT_FALSE(copy.same(m));
}

TEST(Value, EqualityFollowsPython) {
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_NE(Value(true), Value(1));
    EXPECT_NE(Value::tuple({1}), Value::list({1}));
    EXPECT_EQ(Value::set({"a", "b"}), Value::set({"b", "a", "a"}));
    EXPECT_EQ(Value::set({"a", "a"}).size(), 1u);
}

TEST(Value, ReprFollowsPython) {
    Value v = Value::map({{"k", Value::list({1, 2.0, "it's", true, Value()})},
                          {"t", Value::tuple({1})}, {"s", Value::set()}});
    EXPECT_EQ(v.repr(), "{'k': [1, 2.0, \"it's\", True, None], 't': (1,), 's': set()}");
    EXPECT_EQ(Value("x").str(), "x");
}

TEST(ValueMap, KeepsInsertionOrderAndReplacesInPlace) {
    ValueMap m{{"b", 1}, {"a", 2}};
    m.set("b", 3);
    m.set("c", 4);
    EXPECT_EQ(m.keys(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(m.at("b"), Value(3));
    EXPECT_THROW(m.at("zz"), KeyError);
}
