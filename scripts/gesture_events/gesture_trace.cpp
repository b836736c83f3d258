/*
 * Describes hand gestures as changes in three-number features and compares a live trace with a
 * recorded one. attention_feature() turns landmarks into two corner angles and a distance term,
 * translate_into_diff() subtracts the first key frame from the later ones, and check_similarity()
 * judges the result by distance and direction. Traces are converted to and from Value documents
 * for storage, and compact_json() writes such a document as text.
 */
#include "gesture_events/gesture_trace.hpp"

#include <cmath>
#include <numbers>

#include "common/errors.hpp"
#include "common/json.hpp"

namespace vexmoro {

// Spreads the frames evenly from the first record to the last, rounding down: n = 10 with 4 key
// frames gives 0, 3, 6, 9, while n = 3 gives 0, 0, 1, 2, so indexes repeat when records are few.
std::vector<int> key_frame_indexes(double n, int key_frames) {
    // Written as a negation so that NaN is refused too.
    if (!(n >= 1)) throw ValueError("key frames need at least one record");
    std::vector<int> out;
    out.reserve(static_cast<std::size_t>(key_frames));
    for (int k = 0; k < key_frames; ++k) {
        out.push_back(static_cast<int>(std::floor(k * (n - 1) / (key_frames - 1))));
    }
    return out;
}

double distance(const Landmark& a, const Landmark& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A distance of 0 gives 45, 0.2 gives 36 and 1 gives 0; beyond 1 the term goes negative.
double distance_term(const Landmark& wrist, const Landmark& middle_base) {
    return (1.0 - distance(wrist, middle_base)) * 45.0;
}

namespace {
double degrees_of_slope(double across, double y, double w_h_ratio) {
    if (y == 0.0) {
        // The limit from just below the top edge.
        if (across == 0.0) return 0.0;
        return (across * w_h_ratio > 0 ? 90.0 : -90.0);
    }
    return std::atan(w_h_ratio * (across / y)) * 180.0 / std::numbers::pi;
}
}  // namespace

// Angles are measured from the vertical at the top left and top right corners: with ratio 1, the
// point (0.25, 0.5) gives about 26.6 and 56.3 degrees.
std::array<double, 2> corner_angles(double x, double y, double w_h_ratio) {
    return {degrees_of_slope(x, y, w_h_ratio), degrees_of_slope(1.0 - x, y, w_h_ratio)};
}

Feature attention_feature(const Landmark& point, const Landmark& wrist, const Landmark& middle_base,
                          double w_h_ratio) {
    const auto angles = corner_angles(point.x, point.y, w_h_ratio);
    return {angles[0], angles[1], distance_term(wrist, middle_base)};
}

// Each triple is the change since the first key frame, not since the previous one: first
// components 10, 13, 18 give 3 and 8. One key frame alone gives an empty trace, and a name absent
// from the first frame throws KeyError.
GestureTrace translate_into_diff(const std::vector<FeatureRecord>& key_frames) {
    GestureTrace trace;
    if (key_frames.empty()) return trace;
    const FeatureRecord& first = key_frames.front();
    auto reference = [&](const std::string& name) -> const Feature& {
        for (const auto& [n, f] : first) {
            if (n == name) return f;
        }
        throw KeyError(Value(name).repr());
    };
    for (std::size_t k = 1; k < key_frames.size(); ++k) {
        for (const auto& [name, f] : key_frames[k]) {
            const Feature& i = reference(name);
            const Feature d{f[0] - i[0], f[1] - i[1], f[2] - i[2]};
            auto it = trace.begin();
            while (it != trace.end() && it->first != name) ++it;
            if (it == trace.end()) {
                trace.push_back({name, {d}});
            } else {
                it->second.push_back(d);
            }
        }
    }
    return trace;
}

Value trace_to_value(const GestureTrace& trace) {
    Value doc = Value::map();
    for (const auto& [name, triples] : trace) {
        Value list = Value::list();
        for (const Feature& t : triples) {
            list.as_list().push_back(Value::list({Value(t[0]), Value(t[1]), Value(t[2])}));
        }
        doc.as_map().set(name, list);
    }
    return doc;
}

GestureTrace trace_from_value(const Setting& document) {
    GestureTrace trace;
    for (const auto& [name, list] : document.members()) {
        std::vector<Feature> triples;
        for (const Setting& item : list.elements()) {
            const std::vector<Setting> numbers = item.elements();
            // Three numbers are indexed below, so a shorter list must be stopped here.
            if (numbers.size() < 3)
                throw ValueError(item.where() + " must be a list of three numbers, not of " +
                                 std::to_string(numbers.size()));
            triples.push_back({numbers[0].as_float(), numbers[1].as_float(), numbers[2].as_float()});
        }
        trace.push_back({name, std::move(triples)});
    }
    return trace;
}

namespace {
void write_compact(std::string& out, const Value& v) {
    if (v.is_map()) {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : v.as_map()) {
            if (!first) out += ", ";
            first = false;
            // Keys go through dump_json as well, so that they come out quoted.
            out += dump_json(Value(key));
            out += ": ";
            write_compact(out, member);
        }
        out += '}';
    } else if (v.is_sequence()) {
        out += '[';
        bool first = true;
        for (const Value& item : v.as_list()) {
            if (!first) out += ", ";
            first = false;
            write_compact(out, item);
        }
        out += ']';
    } else {
        out += dump_json(v);
    }
}
}  // namespace

std::string compact_json(const Value& value) {
    std::string out;
    write_compact(out, value);
    return out;
}

// ---- Matching ----

bool check_if_static(const GestureTrace& live) {
    for (const auto& [name, triples] : live) {
        for (std::size_t c = 0; c < 3; ++c) {
            double sum = 0.0;
            // Absolute values keep opposite moves from cancelling: 10, -10 and 6 sum to 26, over
            // the limit, so the trace is not static. An empty trace counts as static.
            for (const Feature& t : triples) sum += std::fabs(t[c]);
            if (sum > 25.0) return false;
        }
    }
    return true;
}

double calculate_cosine_similarity(const std::vector<double>& a, const std::vector<double>& b) {
    double num = 0.0, na = 0.0, nb = 0.0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        num += a[i] * b[i];
        na += a[i] * a[i];
        nb += b[i] * b[i];
    }
    const double s = std::sqrt(na) * std::sqrt(nb);
    // An all-zero vector has no direction; answering 0 avoids dividing by zero, and
    // check_similarity() then finds no match.
    return s == 0.0 ? 0.0 : num / s;
}

double calculate_trace_distance(const Feature& a, const Feature& b) {
    double sum = 0.0;
    for (std::size_t c = 0; c < 3; ++c) sum += (a[c] - b[c]) * (a[c] - b[c]);
    return std::sqrt(sum);
}

// Only the first component of each triple takes part, in contrast to the distance, which uses all
// three.
double calculate_trace_similarity(const std::vector<Feature>& a, const std::vector<Feature>& b) {
    std::vector<double> xa, xb;
    for (const Feature& t : a) xa.push_back(t[0]);
    for (const Feature& t : b) xb.push_back(t[0]);
    return calculate_cosine_similarity(xa, xb);
}

SimilarityAnswer check_similarity(const GestureTrace& live, const GestureTrace& recorded, double threshold,
                                  const std::string& gesture_name) {
    const std::string no_action = "no action";
    if (recorded.empty()) return {};
    double min_distance = threshold;
    std::string recognized_gesture_name = no_action;
    std::vector<double> trace_distances, similarities;
    for (const auto& [name, recorded_triples] : recorded) {
        const std::vector<Feature>* live_triples = nullptr;
        for (const auto& [n, triples] : live) {
            if (n == name) live_triples = &triples;
        }
        // A recorded name that is missing from the live trace, or has more live triples than
        // recorded ones, ends in the default answer. A shorter live trace is compared with the
        // start of the recording.
        if (!live_triples || live_triples->empty() || live_triples->size() > recorded_triples.size()) return {};
        const std::size_t n = live_triples->size();
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) sum += calculate_trace_distance((*live_triples)[i], recorded_triples[i]);
        trace_distances.push_back(sum / static_cast<double>(n));
        similarities.push_back(calculate_trace_similarity(
            *live_triples, std::vector<Feature>(recorded_triples.begin(), recorded_triples.begin() + static_cast<long>(n))));
    }
    double total = 0.0;
    for (double d : trace_distances) total += d;
    // The mean over the names is halved: distances 20 and 40 give 15, which passes a threshold of
    // 16.
    const double overall = total / static_cast<double>(trace_distances.size()) / 2.0;
    if (overall < min_distance) {
        bool flag = true;
        for (double s : similarities) {
            // Order counts: a negative similarity answers at once, but one from 0 up to 0.6 ends
            // the loop before later names are looked at.
            if (s < 0) return {false, true};
            if (s < 0.6) {
                flag = false;
                break;
            }
        }
        if (flag) {
            recognized_gesture_name = gesture_name;
            min_distance = overall;
        }
    }
    if (recognized_gesture_name != no_action && min_distance <= threshold) return {true, true};
    return {};
}

}  // namespace vexmoro
