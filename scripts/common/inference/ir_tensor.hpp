#pragma once
// Element types of IR networks and the tensors whose values are known while a network is built:
// its constants, and whatever folds from them (shape arithmetic, prior boxes).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/inference/ir_arithmetic.hpp"

namespace vexmoro::inference {

using Shape = std::vector<int64_t>;

enum class ElementType { f32, f16, f64, i64, i32, i16, i8, u64, u32, u16, u8, boolean };

// "f32", "i64"... as the IR writes them in element_type and destination_type; nullopt when unknown.
std::optional<ElementType> element_type_from_name(const std::string& name);
// The same from a port's precision ("FP32", "I64"...).
std::optional<ElementType> element_type_from_precision(const std::string& precision);
std::string element_type_name(ElementType type);
size_t element_size(ElementType type);
bool is_floating(ElementType type);

std::string shape_string(const Shape& shape);  // "[1,3,60,60]"

struct HostTensor {
    ElementType type = ElementType::f32;
    Shape shape;
    std::vector<float> floats;  // the values of a floating-point tensor
    std::vector<int64_t> ints;  // the values of an integer or boolean tensor

    static HostTensor of_floats(ElementType type, Shape shape, std::vector<float> values);
    static HostTensor of_ints(ElementType type, Shape shape, std::vector<int64_t> values);
    // Decodes little-endian elements of `type` from raw bytes (count taken from the shape; the
    // caller has checked that the bytes hold them).
    static HostTensor decode(ElementType type, Shape shape, const char* bytes);

    bool is_float() const { return is_floating(type); }
    size_t size() const { return is_float() ? floats.size() : ints.size(); }
    double at(size_t i) const { return is_float() ? double(floats[i]) : double(ints[i]); }
    // Floating-point values truncate toward zero; IrNumberError for one that is not finite or
    // beyond 64 bits.
    int64_t int_at(size_t i) const { return is_float() ? to_whole_number(floats[i]) : ints[i]; }
    std::vector<int64_t> as_ints() const;

    // The same values as another element type (float to integer as int_at).
    HostTensor converted(ElementType to) const;
    HostTensor reshaped(Shape to) const;
};

float half_to_float(uint16_t h);

}  // namespace vexmoro::inference
