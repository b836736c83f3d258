// JSON texts: any text may be refused (an Error); one that is read must write out and read back
// to the same value, as the data files rely on.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/errors.hpp"
#include "common/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vexmoro::Value value;
    try {
        value = vexmoro::parse_json(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const vexmoro::Error&) {
        return 0;
    }
    const std::string written = vexmoro::dump_json(value);
    if (vexmoro::dump_json(vexmoro::parse_json(written)) != written) __builtin_trap();
    return 0;
}
