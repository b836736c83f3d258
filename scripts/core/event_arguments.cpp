/*
 * Converts fingertips to dynamic values, and rebuilds points and fingertips from such values,
 * throwing TypeError when the shape does not fit. Equal fingertips of one hand collapse into one
 * on the way out, because they pass through a set.
 */
#include "core/event_arguments.hpp"

#include "common/errors.hpp"

namespace vexmoro {

Value to_value(const Fingertips& tips) {
    ValueMap hands;
    for (const auto& [hand, points] : tips) {
        ValueList items;
        for (const auto& tip : points) items.push_back(Value::tuple({Value(tip.x), Value(tip.y), Value(tip.name)}));
        hands.set(hand, Value::set(std::move(items)));
    }
    return Value(std::move(hands));
}

FramePoint FromValue<FramePoint>::get(const Value& v) {
    // Kind and length are tested before the elements, so the indexing stays in range; [1, 2.5]
    // gives x = 1.0 and y = 2.5.
    if (!v.is_sequence() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        throw TypeError("a point must be two numbers [x, y], not " + v.repr());
    return FramePoint{v[0].as_float(), v[1].as_float()};
}

Fingertips FromValue<Fingertips>::get(const Value& v) {
    Fingertips out;
    if (!v.is_map()) throw TypeError("the fingertips must be a map of hand types");
    for (const auto& [hand, tips] : v.as_map()) {
        // Made before the tips are read, so a hand with no tips still gets an entry.
        std::vector<Fingertip>& list = out[hand];
        if (!tips.is_sequence()) throw TypeError("the fingertips of " + hand + " must be a set of (x, y, name)");
        for (const auto& tip : tips.as_list()) {
            if (!tip.is_sequence() || tip.size() != 3 || !tip[1].is_number() || !tip[0].is_number() ||
                !tip[2].is_text())
                throw TypeError("a fingertip must be (x, y, name)");
            list.push_back({tip[0].as_float(), tip[1].as_float(), tip[2].as_text()});
        }
    }
    return out;
}

}  // namespace vexmoro
