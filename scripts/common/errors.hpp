#pragma once
// Error kinds the system distinguishes. Each carries its exact message as what().
#include <stdexcept>
#include <string>

namespace vexmoro {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    // Name of the kind, as Python would print it ("KeyError").
    virtual const char* kind() const noexcept = 0;
};

#define VEXMORO_ERROR_KIND(Name)                                              \
    class Name : public Error {                                               \
    public:                                                                   \
        explicit Name(const std::string& message) : Error(message) {}         \
        const char* kind() const noexcept override { return #Name; }          \
    };

VEXMORO_ERROR_KIND(KeyError)
VEXMORO_ERROR_KIND(TypeError)
VEXMORO_ERROR_KIND(ValueError)
VEXMORO_ERROR_KIND(FileNotFoundError)
VEXMORO_ERROR_KIND(SyntaxError)
VEXMORO_ERROR_KIND(RuntimeError)
VEXMORO_ERROR_KIND(NotImplementedError)
VEXMORO_ERROR_KIND(IndexError)
VEXMORO_ERROR_KIND(ZeroDivisionError)
VEXMORO_ERROR_KIND(OSError)
VEXMORO_ERROR_KIND(AssertionError)

#undef VEXMORO_ERROR_KIND

// A refusal of no more specific kind, with a fixed text (Python's plain Exception).
class GeneralError : public Error {
public:
    explicit GeneralError(const std::string& message) : Error(message) {}
    const char* kind() const noexcept override { return "Exception"; }
};

}  // namespace vexmoro
