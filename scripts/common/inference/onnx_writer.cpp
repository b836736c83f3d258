/*
 * Builds a serialized ONNX model by appending protobuf fields to strings. A nested message needs
 * its length in front, so each one is finished in a string of its own and then wrapped by
 * bytes_field into its parent. The add_ methods of OnnxGraphWriter append complete graph fields to
 * one of four buffers, and model_bytes joins these into the graph and wraps that in the model.
 * Nodes keep the order of the add_node calls.
 */
#include "common/inference/onnx_writer.hpp"

#include <cstring>

namespace vexmoro::inference {

namespace {

// Field numbers of onnx.proto.
enum : uint32_t {
    // A number has meaning only within its own message, so equal values here do not clash.
    // onnx_graph.cpp reads the same numbers as plain literals.
    kModelIrVersion = 1, kModelProducer = 2, kModelGraph = 7, kModelOpset = 8,
    kOpsetVersion = 2,
    kGraphNode = 1, kGraphName = 2, kGraphInitializer = 5, kGraphInput = 11, kGraphOutput = 12,
    kNodeInput = 1, kNodeOutput = 2, kNodeName = 3, kNodeOpType = 4, kNodeAttribute = 5,
    kAttrName = 1, kAttrF = 2, kAttrI = 3, kAttrS = 4, kAttrFloats = 7, kAttrInts = 8, kAttrType = 20,
    kTensorDims = 1, kTensorDataType = 2, kTensorName = 8, kTensorRawData = 9,
    kValueInfoName = 1, kValueInfoType = 2,
    kTypeTensor = 1, kTensorTypeElem = 1, kTensorTypeShape = 2,
    kShapeDim = 1, kDimValue = 1,
};
enum : int64_t { kAttrTypeFloat = 1, kAttrTypeInt = 2, kAttrTypeString = 3, kAttrTypeFloats = 6, kAttrTypeInts = 7 };
constexpr int64_t kIrVersion = 8;  // ONNX 1.10 and later; read by every runtime we use
constexpr int64_t kOpset = 13;

// Seven bits per byte, lowest first, with the top bit set on all but the last: 300 becomes AC 02.
void varint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(char(v & 0x7f) | char(0x80));
        v >>= 7;
    }
    out.push_back(char(v));
}
// The key holds the field number above three bits of wire type: field 7 with wire type 2 is 58,
// one byte 3A. Fields from 16 up take more than one byte.
void key(std::string& out, uint32_t field, uint32_t wire) { varint(out, (uint64_t(field) << 3) | wire); }
void int_field(std::string& out, uint32_t field, int64_t v) {
    key(out, field, 0);
    // A negative value becomes a large unsigned one and takes ten bytes, which is how protobuf
    // encodes a negative int64.
    varint(out, uint64_t(v));
}
// Serves text, raw data and nested messages alike, as all are length-prefixed: field 4 with "Add"
// gives 22 03 41 64 64. An empty string is still written, as a key and length 0.
void bytes_field(std::string& out, uint32_t field, const std::string& bytes) {
    key(out, field, 2);
    varint(out, bytes.size());
    out += bytes;
}
void float_field(std::string& out, uint32_t field, float f) {
    key(out, field, 5);
    char b[4];
    std::memcpy(b, &f, 4);  // little-endian, as the wire format wants on this machine
    out.append(b, 4);
}

// Built from the inside out: dimensions, shape, tensor type, type, then the named value. An empty
// shape still writes the shape field, which marks a scalar instead of an unknown shape.
std::string value_info(const std::string& name, OnnxType type, const std::vector<int64_t>& shape) {
    std::string dims;
    for (int64_t d : shape) {
        std::string dim;
        int_field(dim, kDimValue, d);
        bytes_field(dims, kShapeDim, dim);
    }
    std::string tensor_type;
    int_field(tensor_type, kTensorTypeElem, int64_t(type));
    bytes_field(tensor_type, kTensorTypeShape, dims);
    std::string type_proto;
    bytes_field(type_proto, kTypeTensor, tensor_type);
    std::string info;
    bytes_field(info, kValueInfoName, name);
    bytes_field(info, kValueInfoType, type_proto);
    return info;
}

// The dimensions go out one field each, unpacked, a form read_ints in onnx_graph.cpp accepts. The
// data is copied as it lies in memory; its size is not compared with the shape, so the caller must
// pass matching ones.
std::string tensor_proto(const std::string& name, const std::vector<int64_t>& shape, OnnxType type, const void* data,
                         size_t bytes) {
    std::string t;
    for (int64_t d : shape) int_field(t, kTensorDims, d);
    int_field(t, kTensorDataType, int64_t(type));
    bytes_field(t, kTensorName, name);
    bytes_field(t, kTensorRawData, std::string(static_cast<const char*>(data), bytes));
    return t;
}

// The alternative held by the variant picks both the value field and the type tag. With an empty
// list the tag is all that is written, and it still tells which kind of list it is.
std::string attribute_proto(const OnnxAttribute& a) {
    std::string out;
    bytes_field(out, kAttrName, a.name);
    if (auto* i = std::get_if<int64_t>(&a.value)) {
        int_field(out, kAttrI, *i);
        int_field(out, kAttrType, kAttrTypeInt);
    } else if (auto* f = std::get_if<float>(&a.value)) {
        float_field(out, kAttrF, *f);
        int_field(out, kAttrType, kAttrTypeFloat);
    } else if (auto* is = std::get_if<std::vector<int64_t>>(&a.value)) {
        for (int64_t v : *is) int_field(out, kAttrInts, v);
        int_field(out, kAttrType, kAttrTypeInts);
    } else if (auto* s = std::get_if<std::string>(&a.value)) {
        bytes_field(out, kAttrS, *s);
        int_field(out, kAttrType, kAttrTypeString);
    } else {
        // The last alternative is taken for granted: a new one added to the variant needs its own
        // branch, or std::get throws here.
        for (float v : std::get<std::vector<float>>(a.value)) float_field(out, kAttrFloats, v);
        int_field(out, kAttrType, kAttrTypeFloats);
    }
    return out;
}

}  // namespace

void OnnxGraphWriter::add_input(const std::string& name, OnnxType type, const std::vector<int64_t>& shape) {
    // The buffer receives the field with its key and length, so the pieces can later be joined by
    // plain concatenation.
    bytes_field(inputs_, kGraphInput, value_info(name, type, shape));
}

void OnnxGraphWriter::add_output(const std::string& name, OnnxType type, const std::vector<int64_t>& shape) {
    bytes_field(outputs_, kGraphOutput, value_info(name, type, shape));
}

void OnnxGraphWriter::add_initializer(const std::string& name, const std::vector<int64_t>& shape,
                                      const std::vector<float>& values) {
    bytes_field(initializers_, kGraphInitializer,
                tensor_proto(name, shape, OnnxType::float32, values.data(), values.size() * sizeof(float)));
}

void OnnxGraphWriter::add_initializer(const std::string& name, const std::vector<int64_t>& shape,
                                      const std::vector<int64_t>& values) {
    bytes_field(initializers_, kGraphInitializer,
                tensor_proto(name, shape, OnnxType::int64, values.data(), values.size() * sizeof(int64_t)));
}

// ONNX wants nodes in topological order and nothing here sorts them, so a node must be added after
// those whose outputs it uses.
void OnnxGraphWriter::add_node(const std::string& op_type, const std::vector<std::string>& inputs,
                               const std::vector<std::string>& outputs, const std::vector<OnnxAttribute>& attributes) {
    std::string node;
    // An empty name is written too, which keeps the later inputs in their positions when an
    // optional one is left out.
    for (const auto& i : inputs) bytes_field(node, kNodeInput, i);
    for (const auto& o : outputs) bytes_field(node, kNodeOutput, o);
    // The running number makes node names unique within this writer: n0, n1 and so on.
    bytes_field(node, kNodeName, "n" + std::to_string(node_count_++));
    bytes_field(node, kNodeOpType, op_type);
    for (const auto& a : attributes) bytes_field(node, kNodeAttribute, attribute_proto(a));
    bytes_field(nodes_, kGraphNode, node);
}

std::string OnnxGraphWriter::model_bytes(const std::string& name) const {
    // Works on a copy, so the writer can take more nodes afterwards and be asked for the bytes
    // again.
    std::string graph = nodes_;
    bytes_field(graph, kGraphName, name);
    graph += initializers_;
    graph += inputs_;
    graph += outputs_;
    // No domain field is written, which stands for the default domain.
    std::string opset;
    int_field(opset, kOpsetVersion, kOpset);
    std::string model;
    int_field(model, kModelIrVersion, kIrVersion);
    bytes_field(model, kModelProducer, "vexmoro");
    bytes_field(model, kModelGraph, graph);
    bytes_field(model, kModelOpset, opset);
    return model;
}

}  // namespace vexmoro::inference
