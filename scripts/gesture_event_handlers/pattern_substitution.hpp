#pragma once
// Regular-expression replacement with Perl-style patterns (PCRE2, Unicode-aware classes, matching
// on characters) and Python's replacement templates: \1 to \99 and \g<name> or \g<1> insert a
// group (nothing when it took no part), \a \b \f \n \r \t \v and \\ insert that character, \0 or
// three octal digits insert the character of that code, a backslash before any other character
// that is not an ASCII letter is kept with it.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "common/errors.hpp"

namespace vexmoro {

// What matching one subject may spend beyond the bounds every match has (see CompiledPattern).
struct MatchBudget {
    // On the clock of perf_counter(): a substitution still running then gives up with MatchTimeout.
    double deadline = std::numeric_limits<double>::infinity();
    // The caller has checked that the subject is valid UTF-8, so it is not checked again.
    bool subject_checked = false;
};

// A substitution ran past its budget's deadline; it returns nothing.
class MatchTimeout : public RuntimeError {
public:
    using RuntimeError::RuntimeError;
};

class CompiledPattern {
public:
    // Bounds on matching at any one start position, in PCRE2's steps and backtracking levels: far
    // above what correction rules take (the shipped table's rules take at most 5 of each, whatever
    // the text), low enough that a pattern which backtracks without end fails within milliseconds.
    static constexpr uint32_t kMatchLimit = 100000;
    static constexpr uint32_t kDepthLimit = 10000;

    // ValueError with PCRE2's message and the offset when the pattern is not valid. \C, which
    // could split a character, is not allowed.
    explicit CompiledPattern(const std::string& pattern);
    ~CompiledPattern();
    CompiledPattern(CompiledPattern&&) noexcept;
    CompiledPattern& operator=(CompiledPattern&&) noexcept;

    const std::string& pattern() const { return pattern_; }

    // Every non-overlapping match, left to right and empty matches included, replaced by the
    // expanded template. ValueError when the subject or the template is not valid UTF-8, the
    // template is not valid for this pattern (an unknown escape, a group the pattern lacks) or
    // matching fails (a bound above reached); MatchTimeout past the budget's deadline. Nothing is
    // returned then. A valid subject and template give a valid result.
    std::string substitute_all(const std::string& subject, const std::string& replacement,
                               const MatchBudget& budget = {}) const;

private:
    struct Code;
    std::string pattern_;
    std::unique_ptr<Code> code_;
};

}  // namespace vexmoro
