#pragma once
// Arithmetic on the numbers a network description supplies: sizes, offsets, shape products, indices
// and values converted to whole numbers. A file can hold any number, so every such sum, product and
// conversion is checked; one that leaves 64 bits (or converts a NaN or an infinity) fails with
// IrNumberError instead of wrapping, and the layer that met it reports it with the file's name.
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.hpp"

namespace vexmoro::inference {

class IrNumberError : public ValueError {
public:
    using ValueError::ValueError;
};

int64_t checked_add(int64_t a, int64_t b);
int64_t checked_sub(int64_t a, int64_t b);
int64_t checked_mul(int64_t a, int64_t b);

// The number of elements of a shape: 0 when any dimension is 0, else the checked product.
// IrNumberError for a negative (open) dimension or a product beyond 64 bits.
int64_t element_count(const std::vector<int64_t>& shape);

// A value as a whole number, truncated toward zero; IrNumberError for NaN, infinities and values
// beyond 64 bits.
int64_t to_whole_number(double value);

// The most values that building a network may compute ahead of running it (shape arithmetic, prior
// boxes, weights converted or regrouped), in elements: 16.8 million, 64 MiB as 32-bit floats. The
// largest constant of the published networks holds 1,179,648 (512x256x3x3 weights, which a
// half-precision file converts while building); the face detector folds 124,416 at most.
constexpr int64_t kFoldLimit = int64_t(1) << 24;

// The element count of a value folded while building, refused beyond kFoldLimit.
int64_t fold_count(const std::vector<int64_t>& shape);

}  // namespace vexmoro::inference
