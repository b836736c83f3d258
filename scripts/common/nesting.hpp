#pragma once
// One limit on how deeply containers may nest in what the system reads and writes: JSON documents,
// literal texts and the values stored into documents. Deep enough for any real document; it keeps
// every walk over a value far from the end of the stack.
#include <cstddef>
#include <string>

#include "common/value.hpp"

namespace vexmoro {

inline constexpr std::size_t MAX_NESTING = 500;

// The containers nested in `value` (0 for a scalar, 1 for a flat list), counted no further than
// `limit` + 1, so a deeper (or self-holding) value is never walked further than that.
std::size_t nesting_depth(const Value& value, std::size_t limit = MAX_NESTING);

// "nesting deeper than 500 levels": the start of every refusal of too deep a value.
std::string too_deep_message();

}  // namespace vexmoro
