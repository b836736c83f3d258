#include "tools/display_element.hpp"

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "common/errors.hpp"

namespace vexmoro {

const Value& ElementArg::value() const {
    if (const auto* v = std::get_if<Value>(&v_)) return *v;
    throw TypeError("expected a value, got key records");
}

const ButtonMap& ElementArg::buttons() const {
    if (const auto* m = std::get_if<ButtonMap>(&v_)) return *m;
    if (const auto* v = std::get_if<Value>(&v_); v && v->is_map() && v->as_map().empty()) {
        static const ButtonMap empty;
        return empty;
    }
    throw TypeError("expected a map of keys");
}

const ButtonSet& ElementArg::button_set() const {
    if (const auto* s = std::get_if<ButtonSet>(&v_)) return *s;
    if (const auto* v = std::get_if<Value>(&v_); v && v->is_sequence() && v->as_list().empty()) {
        static const ButtonSet empty;
        return empty;
    }
    throw TypeError("expected a set of keys");
}

ElementArgs::ElementArgs(const ValueMap& values) {
    for (const auto& [name, value] : values) args_[name] = ElementArg(value);
}

void ElementArgs::check(const std::string& function, const std::vector<std::string>& required,
                        const std::vector<std::string>& optional) const {
    for (const auto& [name, arg] : args_) {
        bool known = false;
        for (const auto& r : required) known = known || r == name;
        for (const auto& o : optional) known = known || o == name;
        if (!known)
            throw TypeError(function + "() got an unexpected keyword argument '" + name + "'");
    }
    std::vector<std::string> missing;
    for (const auto& r : required)
        if (!contains(r)) missing.push_back(r);
    if (missing.empty()) return;
    std::string names;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) names += (i + 1 == missing.size()) ? (missing.size() > 2 ? ", and " : " and ") : ", ";
        names += "'" + missing[i] + "'";
    }
    throw TypeError(function + "() missing " + std::to_string(missing.size()) + " required positional argument" +
                    (missing.size() > 1 ? "s" : "") + ": " + names);
}

Value ElementArgs::get(const std::string& name) const {
    auto it = args_.find(name);
    if (it == args_.end()) return Value();
    return it->second.value();
}

DisplayElement::DisplayElement()
    : _font(cv::FONT_HERSHEY_SIMPLEX),
      _colour_dict{{"red", cv::Scalar(0, 0, 255)},     {"blue", cv::Scalar(255, 0, 0)},
                   {"green", cv::Scalar(0, 255, 0)},   {"orange", cv::Scalar(0, 165, 255)},
                   {"black", cv::Scalar(0, 0, 0)},     {"white", cv::Scalar(255, 255, 255)}} {}

void DisplayElement::update(const ElementArgs&) { throw NotImplementedError(""); }

void DisplayElement::update_display(cv::Mat&) { throw NotImplementedError(""); }

namespace display {

int trunc_px(double v) { return static_cast<int>(std::trunc(v)); }

double component(const Value& v, std::size_t i) {
    if (!v.is_list() && !v.is_tuple())
        throw TypeError("'" + std::string(v.type_name()) + "' object is not subscriptable");
    const auto& items = v.as_list();
    if (i >= items.size()) throw IndexError("tuple index out of range");
    return items[i].as_float();
}

cv::Scalar colour(const Value& v) {
    return cv::Scalar(component(v, 0), component(v, 1), component(v, 2));
}

}  // namespace display

}  // namespace vexmoro
