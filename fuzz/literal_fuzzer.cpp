// Texts in the literal notation: any text may be refused (an Error); a value read from valid UTF-8
// (editors take no other text) can be written as JSON, as editors do with it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/errors.hpp"
#include "common/json.hpp"
#include "common/literal.hpp"
#include "common/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vexmoro::Value value;
    try {
        value = vexmoro::read_literal(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const vexmoro::Error&) {
        return 0;
    }
    if (vexmoro::is_utf8(std::string(reinterpret_cast<const char*>(data), size))) vexmoro::dump_json(value);
    return 0;
}
