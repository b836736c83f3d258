/*
 * Does 64-bit sums, products and conversions that throw IrNumberError where the plain operation
 * would overflow or has no whole-number result. The messages carry the numbers or the shape but no
 * file name, which the caller has to add.
 */
#include "common/inference/ir_arithmetic.hpp"

#include "common/formatting.hpp"
#include "common/inference/ir_tensor.hpp"

namespace vexmoro::inference {

namespace {

[[noreturn]] void beyond(int64_t a, const char* op, int64_t b) {
    throw IrNumberError(std::to_string(a) + op + std::to_string(b) + " is beyond 64 bits");
}

}  // namespace

int64_t checked_add(int64_t a, int64_t b) {
    int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) beyond(a, " + ", b);
    return r;
}

int64_t checked_sub(int64_t a, int64_t b) {
    int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r)) beyond(a, " - ", b);
    return r;
}

int64_t checked_mul(int64_t a, int64_t b) {
    int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) beyond(a, " * ", b);
    return r;
}

int64_t element_count(const std::vector<int64_t>& shape) {
    // Zeros and negative dimensions are looked for before multiplying, so that a zero wins over an
    // overflow: [2^40, 2^40, 0] counts 0 elements instead of failing on the first two dimensions.
    bool empty = false;
    for (int64_t d : shape) {
        if (d < 0) throw IrNumberError("the shape " + shape_string(shape) + " has a dimension of open size");
        empty = empty || d == 0;
    }
    if (empty) return 0;
    int64_t n = 1;
    for (int64_t d : shape)
        if (__builtin_mul_overflow(n, d, &n))
            throw IrNumberError("the shape " + shape_string(shape) + " has more elements than 64 bits can count");
    return n;
}

int64_t to_whole_number(double value) {
    try {
        return float_to_int64(value);
    } catch (const ValueError& e) {
        // Rethrown as the narrower type, because callers that add the layer's name catch only
        // IrNumberError.
        throw IrNumberError(e.what());
    }
}

int64_t fold_count(const std::vector<int64_t>& shape) {
    const int64_t n = element_count(shape);
    // The limit itself is allowed: 4096x4096 is exactly 2^24 values and passes.
    if (n > kFoldLimit)
        throw IrNumberError("it would compute " + std::to_string(n) + " values " + shape_string(shape) +
                            " while building, more than the " + std::to_string(kFoldLimit) + " allowed");
    return n;
}

}  // namespace vexmoro::inference
