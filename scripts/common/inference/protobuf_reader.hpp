#pragma once
// Minimal protobuf wire-format walker over one message's bytes (ONNX files carry no schema here).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vexmoro::inference {

struct ProtobufReader {
    const uint8_t* p;
    const uint8_t* end;

    bool done() const { return p >= end; }
    std::string text() const { return std::string(reinterpret_cast<const char*>(p), size_t(end - p)); }
    uint64_t varint() {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p >= end) throw std::out_of_range("truncated varint");
            uint8_t b = *p++;
            v |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        throw std::out_of_range("varint too long");
    }
    // Next field: number and wire type; length-delimited payloads come back in `sub`, varints and
    // the bits of fixed-size fields in `value`.
    bool next(uint32_t& field, ProtobufReader& sub, uint64_t& value) {
        if (done()) return false;
        uint64_t key = varint();
        field = uint32_t(key >> 3);
        wire = uint32_t(key & 7);
        switch (wire) {
            case 0: value = varint(); break;
            case 1: value = fixed(8); break;
            case 5: value = fixed(4); break;
            case 2: {
                uint64_t n = varint();
                if (n > uint64_t(end - p)) throw std::out_of_range("truncated field");
                sub = ProtobufReader{p, p + n};
                p += n;
                break;
            }
            default: throw std::out_of_range("unsupported wire type");
        }
        return true;
    }
    uint32_t wire = 0;  // wire type of the last field read

private:
    uint64_t fixed(size_t n) {
        if (n > size_t(end - p)) throw std::out_of_range("truncated field");
        uint64_t v = 0;
        std::memcpy(&v, p, n);  // little-endian, as the wire format and this machine are
        p += n;
        return v;
    }
};

}  // namespace vexmoro::inference
