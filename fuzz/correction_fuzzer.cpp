// Correction rules over a phrase, as correction mode applies them: any rule may be refused or fail
// (an Error), none may crash or run past the phrase's budget; a phrase of valid UTF-8 stays valid
// from rule to rule (each rule after the first trusts it unchecked), and searching a stretch of
// start positions at a time finds what one search over the whole phrase finds.
// Input: lines "pattern<TAB>template", a NUL byte, the phrase.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/clock.hpp"
#include "common/errors.hpp"
#include "common/utf8.hpp"
#include "gesture_event_handlers/pattern_substitution.hpp"

using namespace vexmoro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string rules = input.substr(0, split);
    std::string text = split == std::string::npos ? "" : input.substr(split + 1);
    MatchBudget budget;
    budget.deadline = perf_counter() + 1.0;
    budget.subject_checked = is_utf8(text);
    for (size_t start = 0; start < rules.size();) {
        const size_t end = std::min(rules.find('\n', start), rules.size());
        const std::string line = rules.substr(start, end - start);
        start = end + 1;
        const size_t tab = line.find('\t');
        const std::string pattern = line.substr(0, tab), replacement = tab == std::string::npos ? "" : line.substr(tab + 1);
        try {
            const CompiledPattern compiled(pattern);
            const std::string out = compiled.substitute_all(text, replacement, budget);
            if (budget.subject_checked && !is_utf8(out)) __builtin_trap();
            try {
                // "(*UTF)" changes nothing but makes the search one call over the rest of the phrase.
                if (out != CompiledPattern("(*UTF)" + pattern).substitute_all(text, replacement, budget)) __builtin_trap();
            } catch (const MatchTimeout&) {
                throw;
            } catch (const Error&) {
            }
            text = out;
        } catch (const MatchTimeout&) {
            break;
        } catch (const Error&) {
        }
    }
    return 0;
}
