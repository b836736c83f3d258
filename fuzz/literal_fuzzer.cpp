// Texts in the literal notation: any text may be refused (an Error); a value that is read can be
// written as JSON, as editors do with it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/errors.hpp"
#include "common/json.hpp"
#include "common/literal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vexmoro::Value value;
    try {
        value = vexmoro::read_literal(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const vexmoro::Error&) {
        return 0;
    }
    vexmoro::dump_json(value);
    return 0;
}
