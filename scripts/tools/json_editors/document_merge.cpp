#include "tools/json_editors/document_merge.hpp"

namespace vexmoro {

namespace {

std::string joined(const std::string& path, const std::string& key) { return path.empty() ? key : path + "/" + key; }

Value merge_at(const Value* base, const Value& mine, const Value& shipped, const std::string& path,
               std::vector<std::string>* added) {
    if (base && *base == mine) return shipped.deep_copy();
    if ((base && *base == shipped) || mine == shipped || !mine.is_map() || !shipped.is_map()) return mine;
    const Value* base_map = base && base->is_map() ? base : nullptr;
    Value out = Value::map();
    for (const auto& [key, value] : mine.as_map()) {
        const Value* now = shipped.as_map().find(key);
        const Value* before = base_map ? base_map->as_map().find(key) : nullptr;
        if (now) {
            out.as_map().set(key, merge_at(before, value, *now, joined(path, key), added));
        } else if (!before || !(*before == value)) {
            out.as_map().set(key, value);  // the person's own, or changed by the person since
        }
    }
    for (const auto& [key, value] : shipped.as_map()) {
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
