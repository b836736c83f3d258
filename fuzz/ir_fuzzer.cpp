// Network descriptions with their weights, read and built: a file may be refused (an Error), none
// may crash, hang, exhaust memory or reach undefined behaviour.
// Input: the description's text, a NUL byte, the weights.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "common/errors.hpp"
#include "common/inference/ir_compiler.hpp"
#include "common/inference/ir_reader.hpp"

using namespace vexmoro::inference;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    std::string weights = split == std::string::npos ? "" : input.substr(split + 1);
    try {
        const IrDocument doc = parse_ir(input.substr(0, split), std::move(weights), "fuzz.xml", "fuzz.bin");
        // The file's own input shapes, an open size taken as 1 (as a reshape would fix it).
        std::map<std::string, Shape> shapes;
        bool reshaped = false;
        for (auto input_info : ir_inputs(doc)) {
            for (auto& d : input_info.shape)
                if (d < 0) d = 1, reshaped = true;
            shapes[input_info.name] = input_info.shape;
        }
        ir_outputs(doc, shapes);
        compile_ir(doc, shapes, !reshaped);
    } catch (const vexmoro::Error&) {
    }
    return 0;
}
