/*
 * Carries named arguments to the overlays and gives them shared drawing helpers. A caller fills an
 * ElementArgs; an overlay's update passes it through check, reads it with get and stores the
 * result, and update_display later draws from that state. The base update and update_display
 * throw, so a subclass has to override whichever of them is called. The display helpers turn
 * Values into numbers and colours, and put_solid_text draws text from masks cached per thread.
 */
#include "tools/display_element.hpp"

#include <cmath>
#include <unordered_map>

#include <opencv2/imgproc.hpp>

#include "common/errors.hpp"
#include "common/formatting.hpp"

namespace vexmoro {

const Value& ElementArg::value() const {
    if (const auto* v = std::get_if<Value>(&v_)) return *v;
    throw TypeError("expected a value, got key records");
}

const ButtonMap& ElementArg::buttons() const {
    if (const auto* m = std::get_if<ButtonMap>(&v_)) return *m;
    // An empty Value map is accepted as "no keys", so a caller that holds only Values can still
    // clear the keys. A Value map with entries is refused, since it holds no Button records.
    if (const auto* v = std::get_if<Value>(&v_); v && v->is_map() && v->as_map().empty()) {
        // Static, because the function returns a reference that must outlive the call.
        static const ButtonMap empty;
        return empty;
    }
    throw TypeError("expected a map of keys");
}

const ButtonSet& ElementArg::button_set() const {
    if (const auto* s = std::get_if<ButtonSet>(&v_)) return *s;
    // The same allowance as in buttons(): an empty sequence stands for an empty set, and one with
    // items throws.
    if (const auto* v = std::get_if<Value>(&v_); v && v->is_sequence() && v->as_list().empty()) {
        static const ButtonSet empty;
        return empty;
    }
    throw TypeError("expected a set of keys");
}

ElementArgs::ElementArgs(const ValueMap& values) {
    for (const auto& [name, value] : values) args_[name] = ElementArg(value);
}

// Unknown names are looked for first, so a call with both faults reports the unknown one. The map
// is sorted, so of several unknown names the first in string order is reported.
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
        // Two missing names read 'a' and 'b'; three read 'a', 'b', and 'c', with a comma before
        // the "and".
        if (i > 0) names += (i + 1 == missing.size()) ? (missing.size() > 2 ? ", and " : " and ") : ", ";
        names += "'" + missing[i] + "'";
    }
    throw TypeError(function + "() missing " + std::to_string(missing.size()) + " required positional argument" +
                    (missing.size() > 1 ? "s" : "") + ": " + names);
}

// An argument given as none and one not given look the same here; a caller that must tell them
// apart needs contains(). Key records under this name make value() throw.
Value ElementArgs::get(const std::string& name) const {
    auto it = args_.find(name);
    if (it == args_.end()) return Value();
    return it->second.value();
}

// The scalars are in OpenCV's blue, green, red order, so red is (0, 0, 255). Overlays look names
// up with at(), which throws for a name not listed here.
DisplayElement::DisplayElement()
    : _font(cv::FONT_HERSHEY_SIMPLEX),
      _colour_dict{{"red", cv::Scalar(0, 0, 255)},     {"blue", cv::Scalar(255, 0, 0)},
                   {"green", cv::Scalar(0, 255, 0)},   {"orange", cv::Scalar(0, 165, 255)},
                   {"black", cv::Scalar(0, 0, 0)},     {"white", cv::Scalar(255, 255, 255)}} {}

void DisplayElement::update(const ElementArgs&) { throw NotImplementedError(""); }

void DisplayElement::update_display(cv::Mat&) { throw NotImplementedError(""); }

namespace display {

int trunc_px(double v) { return float_to_int(v); }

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

namespace {

struct Stencil {
    bool usable = false;
    cv::Mat mask;        // the text's pixels
    cv::Point offset;    // of the mask's top-left corner from the text origin
};

// The reference points into the cache and lasts until a later call on the same thread clears it,
// so use it before asking for another text. Adding entries alone does not move the stored ones.
const Stencil& stencil_for(const std::string& text, int font, double scale, int thickness) {
    thread_local std::unordered_map<std::string, Stencil> cache;
    // The zero bytes keep the fields apart: without them, "A" in font 11 and "A1" in font 1 would
    // both start "A11".
    std::string key = text + '\0' + std::to_string(font) + '\0' + std::to_string(scale) + '\0' +
                      std::to_string(thickness);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    if (cache.size() > 1024) cache.clear();  // counts and labels change; keep it small
    Stencil stencil;
    if (scale > 0 && thickness > 0 && !text.empty()) {
        int baseline = 0;
        cv::Size size = cv::getTextSize(text, font, scale, thickness, &baseline);
        // Room on every side for strokes that reach past the measured size: scale 1 and thickness
        // 2 give 2 + 10 + 20 = 32 pixels.
        int pad = thickness + 10 + static_cast<int>(std::ceil(scale * 20));
        cv::Mat canvas = cv::Mat::zeros(size.height + baseline + 2 * pad, size.width + 2 * pad, CV_8UC1);
        cv::Point origin(pad, pad + size.height);
        cv::putText(canvas, text, origin, font, scale, cv::Scalar(255), thickness, cv::LINE_8);
        std::vector<cv::Point> points;
        cv::findNonZero(canvas, points);
        if (!points.empty()) {
            cv::Rect box = cv::boundingRect(points);
            // A stroke that reached the canvas edge may have been cut: then draw directly.
            if (box.x > 0 && box.y > 0 && box.br().x < canvas.cols && box.br().y < canvas.rows) {
                stencil.usable = true;
                stencil.mask = canvas(box).clone();
                // Kept relative to the text origin, so that adding it to any other origin places
                // the mask. Strokes above the baseline make its y negative.
                stencil.offset = box.tl() - origin;
            }
        }
    }
    // Stencils that are not usable are stored as well, so such text goes straight to putText next
    // time without being rendered here again.
    return cache.emplace(key, std::move(stencil)).first->second;
}

}  // namespace

void put_solid_text(cv::Mat& image, const std::string& text, cv::Point origin, int font, double scale,
                    const cv::Scalar& colour, int thickness) {
    const Stencil& stencil = stencil_for(text, font, scale, thickness);
    if (stencil.usable) {
        cv::Rect place(origin + stencil.offset, stencil.mask.size());
        // Text cut by the frame's edge is clipped line by line, which can move its pixels; only
        // text wholly inside the frame comes from the stencil.
        if ((place & cv::Rect(0, 0, image.cols, image.rows)) == place) {
            // image(place) is a view of the same pixels, and setTo changes only those where the
            // mask is not zero, so the background between the strokes stays.
            image(place).setTo(colour, stencil.mask);
            return;
        }
    }
    if (text.empty()) return;
    cv::putText(image, text, origin, font, scale, colour, thickness, cv::LINE_8);
}

}  // namespace display

}  // namespace vexmoro
