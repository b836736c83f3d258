#include "common/inference/onnx_file.hpp"

#include <iterator>
#include <set>

#include "common/errors.hpp"
#include "common/inference/model_files.hpp"
#include "common/inference/protobuf_reader.hpp"

namespace vexmoro::inference {

std::vector<int64_t> read_onnx_shape(const uint8_t* begin, const uint8_t* end) {  // TypeProto
    ProtobufReader type{begin, end};
    std::vector<int64_t> shape;
    uint32_t f;
    uint64_t v;
    ProtobufReader sub{};
    while (type.next(f, sub, v)) {
        if (f != 1) continue;  // tensor_type
        ProtobufReader tensor = sub, t2{};
        while (tensor.next(f, t2, v)) {
            if (f != 2) continue;  // shape
            ProtobufReader dims = t2, d{};
            while (dims.next(f, d, v)) {
                if (f != 1) continue;  // dim
                int64_t size = -1;
                ProtobufReader dim = d, unused{};
                while (dim.next(f, unused, v))
                    if (f == 1) size = int64_t(v);  // dim_value; dim_param stays -1
                shape.push_back(size);
            }
        }
    }
    return shape;
}

std::vector<OnnxInput> read_onnx_inputs(const std::string& path) {
    return read_onnx_inputs_from_bytes(read_model_file(path), path);
}

std::vector<OnnxInput> read_onnx_inputs_from_bytes(const std::string& bytes, const std::string& path) {
    std::vector<OnnxInput> inputs;
    try {
        ProtobufReader model{reinterpret_cast<const uint8_t*>(bytes.data()),
                             reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size()};
        uint32_t f;
        uint64_t v;
        ProtobufReader sub{};
        bool have_graph = false;
        while (model.next(f, sub, v)) {
            if (f != 7) continue;  // graph
            have_graph = true;
            std::set<std::string> initializers;
            std::vector<OnnxInput> listed;
            ProtobufReader graph = sub, g{};
            while (graph.next(f, g, v)) {
                if (f == 5) {  // initializer: its name is field 8 of TensorProto
                    ProtobufReader t = g, s{};
                    uint32_t tf;
                    while (t.next(tf, s, v))
                        if (tf == 8) initializers.emplace(reinterpret_cast<const char*>(s.p), s.end - s.p);
                } else if (f == 11) {  // input
                    OnnxInput input;
                    ProtobufReader vi = g, s{};
                    uint32_t vf;
                    while (vi.next(vf, s, v)) {
                        if (vf == 1) input.name.assign(reinterpret_cast<const char*>(s.p), s.end - s.p);
                        if (vf == 2) input.shape = read_onnx_shape(s.p, s.end);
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
