/*
 * Measures container nesting by a recursion that spends one unit of the limit per level, so the
 * walk ends even inside a value that holds itself.
 */
#include "common/nesting.hpp"

#include <algorithm>

namespace vexmoro {

std::size_t nesting_depth(const Value& value, std::size_t limit) {
    if (!value.is_map() && !value.is_sequence()) return 0;
    if (limit == 0) return 1;
    std::size_t deepest = 0;
    if (value.is_map()) {
        for (const auto& member : value.as_map()) {
            deepest = std::max(deepest, nesting_depth(member.second, limit - 1));
            // A child returns at most limit, so no later sibling can raise the result.
            if (deepest >= limit) break;
        }
    } else {
        for (const Value& item : value.as_list()) {
            deepest = std::max(deepest, nesting_depth(item, limit - 1));
            if (deepest >= limit) break;
        }
    }
    return deepest + 1;
}

std::string too_deep_message() { return "nesting deeper than " + std::to_string(MAX_NESTING) + " levels"; }

}  // namespace vexmoro
