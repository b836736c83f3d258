#include "core/handler_action.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "gesture_events/trigger.hpp"

namespace vexmoro {
namespace {

// A trigger that passes `A...`, bound to `action`, called once with `arguments`.
template <class... A>
void fire(const HandlerAction& action, const A&... arguments) {
    Trigger<A...> trigger;
    trigger.bind(action);
    trigger(arguments...);
}

// What a parameter receives from each kind of argument an event passes, converted as bound.
TEST(HandlerAction, ArgumentsReachTheParametersConverted) {
    std::vector<std::string> got;
    auto record = [&got](const Value& v) { got.push_back(v.repr()); };
    const HandlerAction as_int = typed_action<int64_t>("i", [&](int64_t v) { record(Value(v)); });
    const HandlerAction as_float = typed_action<double>("f", [&](double v) { record(Value(v)); });
    const HandlerAction as_bool = typed_action<bool>("b", [&](bool v) { record(Value(v)); });
    const HandlerAction as_level = typed_action<std::optional<int>>(
        "l", [&](const std::optional<int>& v) { record(v ? Value(*v) : Value()); });
    const HandlerAction as_value = typed_action<Value>("v", [&](const Value& v) { record(v); });
    const HandlerAction as_text = typed_action<std::string>("s", [&](const std::string& v) { record(Value(v)); });

    fire<int64_t>(as_float, 3);                        // a count as a float
    fire<double>(as_int, -2.7);                        // a fraction truncated toward zero
    fire<std::string>(as_bool, "");                    // a text's truth
    fire<int64_t>(as_bool, 1);                         // a number's truth
    fire<int64_t>(as_level, 4);                        // a level as an optional level
    fire<std::optional<int64_t>>(as_level, std::nullopt);
    fire<FramePoint>(as_value, FramePoint{0.25, 0.5});  // a point as the list [x, y]
    fire<std::optional<FramePoint>>(as_value, std::nullopt);
    fire<Value>(as_text, Value("w"));                  // data from a file, converted when called
    EXPECT_EQ(got, (std::vector<std::string>{"3.0", "-2", "False", "True", "4", "None", "[0.25, 0.5]", "None", "'w'"}));

    // Data that does not fit fails when the call is made; a type that never fits fails at binding.
    EXPECT_THROW(fire<Value>(as_text, Value(5)), TypeError);
    EXPECT_THROW(fire<double>(as_int, std::nan("")), ValueError);
    EXPECT_THROW(fire<std::string>(as_float, "x"), BindError);
    EXPECT_THROW(fire<FramePoint>(as_text, FramePoint{}), BindError);
}

TEST(HandlerAction, FixedDataIsConvertedOnceWhenBound) {
    std::vector<std::string> keys;
    const HandlerAction press = typed_action<std::string, std::optional<std::string>>(
        "key_combination", [&](const std::string& a, const std::optional<std::string>& b) {
            keys.push_back(a + "+" + b.value_or("-"));
        },
        {Value()});
    DataTrigger one({Value("ctrl")});
    one.bind(press);
    one();
    one();
    DataTrigger two({Value("ctrl"), Value("c")});
    two.bind(press);
    two();
    EXPECT_EQ(keys, (std::vector<std::string>{"ctrl+-", "ctrl+-", "ctrl+c"}));

    DataTrigger wrong({Value(1)});
    EXPECT_THROW(wrong.bind(press), BindError);
    EXPECT_FALSE(wrong.bound());
    DataTrigger too_many({Value("a"), Value("b"), Value("c")});
    try {
        too_many.bind(press);
        ADD_FAILURE();
    } catch (const BindError& e) {
        EXPECT_EQ(e.detail(), "key_combination() takes from 1 to 2 positional arguments but 3 were given");
    }
}

TEST(HandlerAction, AnyArgumentsBecomeValuesForAnOperationThatTakesAny) {
    std::vector<Value> seen;
    const HandlerAction any = variadic_action("hotkey_combination", [&](const std::vector<Value>& args) {
        seen.push_back(Value::list(args));
    });
    fire<std::string, int64_t, std::optional<std::string>>(any, "a", 2, std::nullopt);
    fire(any);
    EXPECT_EQ(seen, (std::vector<Value>{Value::list({Value("a"), Value(2), Value()}), Value::list()}));
}

}  // namespace
}  // namespace vexmoro
