#pragma once
// Regular-expression replacement with Perl-style patterns (PCRE2, Unicode-aware classes, matching
// on characters) and Python's replacement templates: \1 to \99 and \g<name> or \g<1> insert a
// group (nothing when it took no part), \a \b \f \n \r \t \v and \\ insert that character, \0 or
// three octal digits insert the character of that code, a backslash before any other character
// that is not an ASCII letter is kept with it.
#include <memory>
#include <string>

namespace vexmoro {

class CompiledPattern {
public:
    // ValueError with PCRE2's message and the offset when the pattern is not valid.
    explicit CompiledPattern(const std::string& pattern);
    ~CompiledPattern();
    CompiledPattern(CompiledPattern&&) noexcept;
    CompiledPattern& operator=(CompiledPattern&&) noexcept;

    const std::string& pattern() const { return pattern_; }

    // Every non-overlapping match, left to right and empty matches included, replaced by the
    // expanded template. ValueError when the template is not valid for this pattern (an unknown
    // escape, a group the pattern lacks) or matching fails; nothing is returned then.
    std::string substitute_all(const std::string& subject, const std::string& replacement) const;

private:
    struct Code;
    std::string pattern_;
    std::unique_ptr<Code> code_;
};

}  // namespace vexmoro
