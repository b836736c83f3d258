/*
 * Compares three versions of a value and goes down member by member only where both documents hold
 * differing maps that no whole-value rule settles. At each level the person's members come first
 * and set the order, then a second pass appends what only the shipped map brings. All levels share
 * the one `added` list.
 */
#include "tools/json_editors/document_merge.hpp"

namespace vexmoro {

namespace {

std::string joined(const std::string& path, const std::string& key) { return path.empty() ? key : path + "/" + key; }

Value merge_at(const Value* base, const Value& mine, const Value& shipped, const std::string& path,
               std::vector<std::string>* added) {
    if (base && *base == mine) return shipped.deep_copy();
    // With base 1, mine 3 and shipped 1 or 2, the result is 3.
    if ((base && *base == shipped) || mine == shipped || !mine.is_map() || !shipped.is_map()) return mine;
    const Value* base_map = base && base->is_map() ? base : nullptr;
    Value out = Value::map();
    for (const auto& [key, value] : mine.as_map()) {
        const Value* now = shipped.as_map().find(key);
        const Value* before = base_map ? base_map->as_map().find(key) : nullptr;
        if (now) {
            out.as_map().set(key, merge_at(before, value, *now, joined(path, key), added));
        } else if (!before) {
            out.as_map().set(key, value);  // the person's own
        } else if (before->is_map() && value.is_map()) {
            // The update removed a map the person changed: what they changed in it stays, the rest goes.
            Value kept = merge_at(before, value, Value::map(), joined(path, key), added);
            // Base {a:1, b:2} and mine {a:1, b:5} leave {b:5}; mine {a:1} leaves nothing, so the
            // map goes too.
            if (!kept.as_map().empty()) out.as_map().set(key, std::move(kept));
        } else if (!(*before == value)) {
            out.as_map().set(key, value);  // changed by the person since
        }
    }
    for (const auto& [key, value] : shipped.as_map()) {
        // A key in the base but not in mine was removed by the person, so it must not come back.
        if (mine.as_map().contains(key) || (base_map && base_map->as_map().contains(key))) continue;
        out.as_map().set(key, value.deep_copy());
        if (added) added->push_back(joined(path, key));
    }
    return out;
}

}  // namespace

Value merge_documents(const Value* base, const Value& mine, const Value& shipped, std::vector<std::string>* added) {
    return merge_at(base, mine, shipped, "", added);
}

}  // namespace vexmoro
