#pragma once
// The base of every overlay the preview window draws, and the named-argument maps through which
// other subsystems change what an overlay shows.
#include <array>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <opencv2/core.hpp>

#include "common/value.hpp"

namespace vexmoro {

// One key of the in-air keyboard. The keyboard handler creates the records and shares them with
// the keyboard overlay; a record is the same key only if it is the same object.
struct Button {
    std::string text;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    double font_size = 1.0;
    std::array<int, 3> bg_colour{0, 0, 0};  // blue, green, red
    Value action;

    std::pair<int, int> get_position() const { return {x, y}; }
    std::pair<int, int> get_size() const { return {width, height}; }
};
using ButtonPtr = std::shared_ptr<Button>;
// Insertion-ordered keys of the keyboard (the names are not drawn).
using ButtonMap = std::vector<std::pair<std::string, ButtonPtr>>;
// Keys by identity of the record.
using ButtonSet = std::unordered_set<ButtonPtr>;

// One named argument: a dynamic value, or the keyboard's key records.
class ElementArg {
public:
    ElementArg() = default;
    ElementArg(Value v) : v_(std::move(v)) {}
    template <class T>
        requires(std::is_constructible_v<Value, T> && !std::is_same_v<std::decay_t<T>, Value> &&
                 !std::is_same_v<std::decay_t<T>, ElementArg>)
    ElementArg(T&& v) : v_(Value(std::forward<T>(v))) {}
    ElementArg(ButtonMap m) : v_(std::move(m)) {}
    ElementArg(ButtonSet s) : v_(std::move(s)) {}

    bool is_value() const { return std::holds_alternative<Value>(v_); }
    // Throw TypeError when the argument holds something else.
    const Value& value() const;
    const ButtonMap& buttons() const;
    const ButtonSet& button_set() const;

private:
    std::variant<Value, ButtonMap, ButtonSet> v_;
};

// Named arguments of an element's constructor or update.
class ElementArgs {
public:
    using Map = std::map<std::string, ElementArg>;
    ElementArgs() = default;
    ElementArgs(std::initializer_list<Map::value_type> entries) : args_(entries) {}
    // Every entry of a value map becomes one named argument.
    ElementArgs(const ValueMap& values);

    bool contains(const std::string& name) const { return args_.count(name) != 0; }
    const ElementArg& at(const std::string& name) const { return args_.at(name); }
    void set(const std::string& name, ElementArg arg) { args_[name] = std::move(arg); }
    bool empty() const { return args_.empty(); }
    Map::const_iterator begin() const { return args_.begin(); }
    Map::const_iterator end() const { return args_.end(); }

    // Checks the names against an operation's parameters before anything is stored: an unknown
    // name or a missing required one is a TypeError with Python's wording.
    void check(const std::string& function, const std::vector<std::string>& required,
               const std::vector<std::string>& optional = {}) const;
    // The value of an optional argument, or none when it was not given.
    Value get(const std::string& name) const;

private:
    Map args_;
};

class DisplayElement {
public:
    DisplayElement();
    virtual ~DisplayElement() = default;
    // Stores the element's new state; draws nothing.
    virtual void update(const ElementArgs& args);
    // Draws the current state onto `image` in place.
    virtual void update_display(cv::Mat& image);
    // The same on a frame the camera did not deliver (its own notice, or its last picture again): an
    // element that measures the camera image draws what it found in the last one it measured.
    virtual void update_display_without_camera(cv::Mat& image) { update_display(image); }

    int _font;
    std::map<std::string, cv::Scalar> _colour_dict;
};

// Helpers shared by the element families.
namespace display {
// Whole pixel from a fraction-derived value: truncation toward zero.
int trunc_px(double v);
// Component `i` of a pair or triple held in a Value (list or tuple), as a number.
double component(const Value& v, std::size_t i);
// A BGR colour from a Value triple.
cv::Scalar colour(const Value& v);
// cv::putText with the plain 8-connected line type: the same pixels, drawn from a cached stencil
// of the text, since such text covers the same pixels in one solid colour whatever lies beneath.
void put_solid_text(cv::Mat& image, const std::string& text, cv::Point origin, int font, double scale,
                    const cv::Scalar& colour, int thickness);
}  // namespace display

}  // namespace vexmoro
