/*
 * Maps element types to their names and sizes and holds tensor values in memory. Whatever its
 * element type, a HostTensor keeps its values in one of two vectors: `floats` for floating-point
 * types and `ints` for integers and booleans, with `type` deciding which one is read. Decoding
 * widens or narrows the raw elements into that store, and conversion moves values between the two.
 * Type and vector must therefore change together.
 */
#include "common/inference/ir_tensor.hpp"

#include <cmath>
#include <cstring>
#include <utility>

namespace vexmoro::inference {

namespace {

struct TypeRow {
    ElementType type;
    const char* name;
    const char* precision;
    size_t size;
};

// One row per ElementType, so a new type needs a row here as well as a case in HostTensor::decode.
// The name lookups compare exactly, case included.
constexpr TypeRow kTypes[] = {
    {ElementType::f32, "f32", "FP32", 4},     {ElementType::f16, "f16", "FP16", 2},
    {ElementType::f64, "f64", "FP64", 8},     {ElementType::i64, "i64", "I64", 8},
    {ElementType::i32, "i32", "I32", 4},      {ElementType::i16, "i16", "I16", 2},
    {ElementType::i8, "i8", "I8", 1},         {ElementType::u64, "u64", "U64", 8},
    {ElementType::u32, "u32", "U32", 4},      {ElementType::u16, "u16", "U16", 2},
    {ElementType::u8, "u8", "U8", 1},         {ElementType::boolean, "boolean", "BOOL", 1},
};

const TypeRow& row(ElementType type) {
    for (const auto& r : kTypes)
        if (r.type == type) return r;
    // Not reached for a declared type, as each has a row; it gives the function something to
    // return for any other value.
    return kTypes[0];
}

// Copies the bytes because `p` may not be aligned for T, and a cast pointer would then be
// undefined behaviour. The bytes are taken in the machine's own order.
template <typename T>
T load(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

std::optional<ElementType> element_type_from_name(const std::string& name) {
    for (const auto& r : kTypes)
        if (name == r.name) return r.type;
    return std::nullopt;
}

std::optional<ElementType> element_type_from_precision(const std::string& precision) {
    for (const auto& r : kTypes)
        if (precision == r.precision) return r.type;
    return std::nullopt;
}

std::string element_type_name(ElementType type) { return row(type).name; }
size_t element_size(ElementType type) { return row(type).size; }
bool is_floating(ElementType type) {
    return type == ElementType::f32 || type == ElementType::f16 || type == ElementType::f64;
}

std::string shape_string(const Shape& shape) {
    std::string s = "[";
    // The comma goes before each item but the first, so an empty shape gives "[]".
    for (size_t i = 0; i < shape.size(); ++i) s += (i ? "," : "") + std::to_string(shape[i]);
    return s + "]";
}

float half_to_float(uint16_t h) {
    // Moves the sign from bit 15 to bit 31, its place in a 32-bit float.
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    const int exponent = (h >> 10) & 0x1f;
    const uint32_t mantissa = h & 0x3ff;
    float magnitude;
    // Normal numbers have an implicit leading bit, 0x400, and an exponent biased by 15; the
    // mantissa's 10 bits add to that, hence 25. For 0x3C00 the exponent is 15 and the result 1024
    // * 2^-10 = 1. Subnormals lack the leading bit: 0x0001 is 2^-24.
    if (exponent == 0)
        magnitude = std::ldexp(float(mantissa), -24);  // zero and subnormals
    else if (exponent == 31)
        magnitude = mantissa ? NAN : INFINITY;
    else
        magnitude = std::ldexp(float(mantissa | 0x400), exponent - 25);
    uint32_t bits;
    std::memcpy(&bits, &magnitude, 4);
    // Setting the bit directly also keeps negative zero: 0x8000 has magnitude 0 and becomes -0.
    bits |= sign;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// `type` must be a floating-point type, otherwise the tensor's accessors would look in the empty
// `ints`. of_ints needs the opposite.
HostTensor HostTensor::of_floats(ElementType type, Shape shape, std::vector<float> values) {
    HostTensor t;
    t.type = type;
    t.shape = std::move(shape);
    t.floats = std::move(values);
    return t;
}

HostTensor HostTensor::of_ints(ElementType type, Shape shape, std::vector<int64_t> values) {
    HostTensor t;
    t.type = type;
    t.shape = std::move(shape);
    t.ints = std::move(values);
    return t;
}

HostTensor HostTensor::decode(ElementType type, Shape shape, const char* bytes) {
    const size_t n = size_t(element_count(shape));
    const size_t step = element_size(type);
    HostTensor t;
    t.type = type;
    t.shape = std::move(shape);
    // Only the vector that matches the type is sized, and the cases below write to that same one.
    if (is_floating(type)) t.floats.resize(n);
    else t.ints.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const char* p = bytes + i * step;
        switch (type) {
            case ElementType::f32: t.floats[i] = load<float>(p); break;
            case ElementType::f16: t.floats[i] = half_to_float(load<uint16_t>(p)); break;
            // f64 is narrowed to float, the one form in which floating-point values are stored.
            case ElementType::f64: t.floats[i] = float(load<double>(p)); break;
            case ElementType::i64: t.ints[i] = load<int64_t>(p); break;
            case ElementType::i32: t.ints[i] = load<int32_t>(p); break;
            case ElementType::i16: t.ints[i] = load<int16_t>(p); break;
            case ElementType::i8: t.ints[i] = load<int8_t>(p); break;
            case ElementType::u64: t.ints[i] = int64_t(load<uint64_t>(p)); break;
            case ElementType::u32: t.ints[i] = load<uint32_t>(p); break;
            case ElementType::u16: t.ints[i] = load<uint16_t>(p); break;
            case ElementType::u8: t.ints[i] = load<uint8_t>(p); break;
            // Any nonzero byte becomes 1, so booleans are stored as 0 or 1.
            case ElementType::boolean: t.ints[i] = load<uint8_t>(p) != 0; break;
        }
    }
    return t;
}

std::vector<int64_t> HostTensor::as_ints() const {
    if (!is_float()) return ints;
    std::vector<int64_t> out(floats.size());
    // Fractions are cut off toward zero, so 2.7 gives 2 and -2.7 gives -2; a value that is not
    // finite throws.
    for (size_t i = 0; i < floats.size(); ++i) out[i] = to_whole_number(floats[i]);
    return out;
}

HostTensor HostTensor::converted(ElementType to) const {
    HostTensor t;
    t.type = to;
    t.shape = shape;
    if (is_floating(to)) {
        if (is_float()) t.floats = floats;
        else t.floats.assign(ints.begin(), ints.end());
    } else if (to == ElementType::boolean) {
        t.ints.resize(size());
        // Compares with zero before any truncation, so 0.5 becomes 1; going through as_ints would
        // make it 0.
        for (size_t i = 0; i < t.ints.size(); ++i) t.ints[i] = is_float() ? floats[i] != 0 : ints[i] != 0;
    } else {
        t.ints = as_ints();
    }
    return t;
}

// Keeps the values and their order and does not compare counts, so the caller must pass a shape
// with as many elements as the tensor holds.
HostTensor HostTensor::reshaped(Shape to) const {
    HostTensor t = *this;
    t.shape = std::move(to);
    return t;
}

}  // namespace vexmoro::inference
