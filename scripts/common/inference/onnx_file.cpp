#include "common/inference/onnx_file.hpp"

#include <iterator>
#include <set>

#include "common/errors.hpp"
#include "common/inference/model_files.hpp"

namespace vexmoro::inference {

namespace {

// Minimal protobuf wire-format walker over one message's bytes.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;

    bool done() const { return p >= end; }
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
    // Next field: number and wire type; length-delimited payloads come back in `sub`.
    bool next(uint32_t& field, Reader& sub, uint64_t& value) {
        if (done()) return false;
        uint64_t key = varint();
        field = uint32_t(key >> 3);
        switch (key & 7) {
            case 0: value = varint(); break;
            case 1: skip(8); break;
            case 5: skip(4); break;
            case 2: {
                uint64_t n = varint();
                if (n > uint64_t(end - p)) throw std::out_of_range("truncated field");
                sub = Reader{p, p + n};
                p += n;
                break;
            }
            default: throw std::out_of_range("unsupported wire type");
        }
        return true;
    }
    void skip(size_t n) {
        if (n > size_t(end - p)) throw std::out_of_range("truncated field");
        p += n;
    }
};

std::vector<int64_t> read_shape(Reader type) {  // TypeProto
    std::vector<int64_t> shape;
    uint32_t f;
    uint64_t v;
    Reader sub{};
    while (type.next(f, sub, v)) {
        if (f != 1) continue;  // tensor_type
        Reader tensor = sub, t2{};
        while (tensor.next(f, t2, v)) {
            if (f != 2) continue;  // shape
            Reader dims = t2, d{};
            while (dims.next(f, d, v)) {
                if (f != 1) continue;  // dim
                int64_t size = -1;
                Reader dim = d, unused{};
                while (dim.next(f, unused, v))
                    if (f == 1) size = int64_t(v);  // dim_value; dim_param stays -1
                shape.push_back(size);
            }
        }
    }
    return shape;
}

}  // namespace

std::vector<OnnxInput> read_onnx_inputs(const std::string& path) {
    return read_onnx_inputs_from_bytes(read_model_file(path), path);
}

std::vector<OnnxInput> read_onnx_inputs_from_bytes(const std::string& bytes, const std::string& path) {
    std::vector<OnnxInput> inputs;
    try {
        Reader model{reinterpret_cast<const uint8_t*>(bytes.data()),
                     reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size()};
        uint32_t f;
        uint64_t v;
        Reader sub{};
        bool have_graph = false;
        while (model.next(f, sub, v)) {
            if (f != 7) continue;  // graph
            have_graph = true;
            std::set<std::string> initializers;
            std::vector<OnnxInput> listed;
            Reader graph = sub, g{};
            while (graph.next(f, g, v)) {
                if (f == 5) {  // initializer: its name is field 8 of TensorProto
                    Reader t = g, s{};
                    uint32_t tf;
                    while (t.next(tf, s, v))
                        if (tf == 8) initializers.emplace(reinterpret_cast<const char*>(s.p), s.end - s.p);
                } else if (f == 11) {  // input
                    OnnxInput input;
                    Reader vi = g, s{};
                    uint32_t vf;
                    while (vi.next(vf, s, v)) {
                        if (vf == 1) input.name.assign(reinterpret_cast<const char*>(s.p), s.end - s.p);
                        if (vf == 2) input.shape = read_shape(s);
                    }
                    listed.push_back(std::move(input));
                }
            }
            for (auto& input : listed)
                if (!initializers.count(input.name)) inputs.push_back(std::move(input));
        }
        if (!have_graph || inputs.empty()) throw std::out_of_range("no graph inputs");
    } catch (const std::out_of_range& e) {
        throw RuntimeError("cannot load model " + path + ": not a valid ONNX file (" + e.what() + ")");
    }
    return inputs;
}

}  // namespace vexmoro::inference
