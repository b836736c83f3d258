/*
 * Turns the bytes of an .onnx file into an OnnxGraph by walking its nested protobuf messages. Each
 * read_ function loops over the fields of one message, picks out the numbers it knows and lets the
 * others pass; a nested message comes as a sub-reader that goes to the next function down.
 * read_onnx_graph_from_bytes starts the descent and turns std::out_of_range from any depth into
 * one RuntimeError that names the model. The lookup methods of OnnxNode then serve whoever walks
 * the finished graph.
 */
#include "common/inference/onnx_graph.hpp"

#include <cstring>

#include "common/errors.hpp"
#include "common/inference/protobuf_reader.hpp"

namespace vexmoro::inference {

// The pointer leads into the node's own map, so it holds only as long as the node and that entry
// do.
const OnnxNodeAttribute* OnnxNode::attribute(const std::string& name) const {
    auto it = attributes.find(name);
    return it == attributes.end() ? nullptr : &it->second;
}

// The fallback stands in for an absent attribute only; one that is present but carries no integer
// field gives 0.
int64_t OnnxNode::int_attribute(const std::string& name, int64_t fallback) const {
    const OnnxNodeAttribute* a = attribute(name);
    return a ? a->i : fallback;
}

std::vector<int64_t> OnnxNode::ints_attribute(const std::string& name) const {
    const OnnxNodeAttribute* a = attribute(name);
    return a ? a->ints : std::vector<int64_t>{};
}

std::string OnnxNode::text_attribute(const std::string& name, const std::string& fallback) const {
    const OnnxNodeAttribute* a = attribute(name);
    return a ? a->s : fallback;
}

namespace {

using Reader = ProtobufReader;

// A 32-bit field arrives widened to 64 bits, so the low half is the float's bit pattern; memcpy
// reinterprets it without breaking aliasing rules.
float float_bits(uint64_t bits) {
    const uint32_t b = uint32_t(bits);
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// A repeated scalar field, packed or not.
void read_ints(const Reader& field, uint32_t wire, uint64_t value, std::vector<int64_t>& out) {
    // Any wire type but 2 means one element per field, already decoded into value; wire type 2 is
    // a packed run of varints.
    if (wire != 2) {
        out.push_back(int64_t(value));
        return;
    }
    Reader packed = field;
    while (!packed.done()) out.push_back(int64_t(packed.varint()));
}

void read_floats(const Reader& field, uint32_t wire, uint64_t value, std::vector<float>& out) {
    if (wire != 2) {
        out.push_back(float_bits(value));
        return;
    }
    // Packed floats are 4 bytes each, and a rest too short for one is dropped: 10 bytes give 2
    // floats. They go after what is already in out, since one list may be spread over several
    // fields.
    const size_t n = size_t(field.end - field.p) / 4;
    const size_t at = out.size();
    out.resize(at + n);
    std::memcpy(out.data() + at, field.p, n * 4);
}

enum DataType : int64_t { kFloat = 1, kInt32 = 6, kInt64 = 7 };

std::pair<std::string, OnnxConstant> read_tensor(Reader t) {  // TensorProto
    std::string name, raw;
    int64_t type = 0;
    OnnxConstant c;
    // The 32-bit values wait here because the tensor's type may not be known yet when their field
    // is read.
    std::vector<int64_t> int32s;
    uint32_t f;
    uint64_t v;
    Reader s{};
    while (t.next(f, s, v)) {
        if (f == 1) read_ints(s, t.wire, v, c.shape);
        if (f == 2) type = int64_t(v);
        if (f == 4) read_floats(s, t.wire, v, c.floats);
        if (f == 5) read_ints(s, t.wire, v, int32s);
        if (f == 7) read_ints(s, t.wire, v, c.ints);
        if (f == 8) name = s.text();
        if (f == 9) raw = s.text();
    }
    c.is_float = type == kFloat;
    if (type == kInt32 && c.ints.empty()) c.ints = int32s;
    // Raw bytes are decoded after the loop, when the type is known whatever the field order, and
    // replace values from the typed fields. 24 bytes give 3 int64 values or 6 floats. For other
    // types they are left undecoded.
    if (!raw.empty()) {
        if (type == kFloat) {
            c.floats.resize(raw.size() / 4);
            std::memcpy(c.floats.data(), raw.data(), c.floats.size() * 4);
        } else if (type == kInt64) {
            c.ints.resize(raw.size() / 8);
            std::memcpy(c.ints.data(), raw.data(), c.ints.size() * 8);
        } else if (type == kInt32) {
            // Going through int32_t keeps the sign when widening: the bytes FF FF FF FF become -1,
            // not 4294967295.
            std::vector<int32_t> v32(raw.size() / 4);
            std::memcpy(v32.data(), raw.data(), v32.size() * 4);
            c.ints.assign(v32.begin(), v32.end());
        }
    }
    return {name, std::move(c)};
}

std::pair<std::string, OnnxNodeAttribute> read_attribute(Reader a) {  // AttributeProto
    std::string name;
    OnnxNodeAttribute attr;
    uint32_t f;
    uint64_t v;
    Reader s{};
    while (a.next(f, s, v)) {
        if (f == 1) name = s.text();
        if (f == 2) attr.f = float_bits(v);
        if (f == 3) attr.i = int64_t(v);
        if (f == 4) attr.s = s.text();
        if (f == 7) read_floats(s, a.wire, v, attr.floats);
        if (f == 8) read_ints(s, a.wire, v, attr.ints);
    }
    return {name, std::move(attr)};
}

OnnxNode read_node(Reader n) {  // NodeProto
    OnnxNode node;
    uint32_t f;
    uint64_t v;
    Reader s{};
    while (n.next(f, s, v)) {
        if (f == 1) node.inputs.push_back(s.text());
        if (f == 2) node.outputs.push_back(s.text());
        if (f == 4) node.op_type = s.text();
        // On a repeated attribute name, insert keeps the first one.
        if (f == 5) node.attributes.insert(read_attribute(s));
    }
    return node;
}

// A tensor of shape 1 x 3 x height x width with the last two symbolic gives {1, 3, -1, -1}. A
// missing shape and a scalar both give an empty list.
std::vector<int64_t> read_shape(Reader type) {  // TypeProto: the tensor shape, -1 where a dimension has no fixed size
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

OnnxInput read_value_info(Reader vi) {  // ValueInfoProto: name and the tensor type's shape
    OnnxInput value;
    uint32_t f;
    uint64_t v;
    Reader s{};
    while (vi.next(f, s, v)) {
        if (f == 1) value.name = s.text();
        if (f == 2) value.shape = read_shape(s);
    }
    return value;
}

void read_graph(Reader g, OnnxGraph& graph) {
    // Inputs are held back until the whole graph is read, because an initializer of the same name
    // may come later in the file. Filtering at once would depend on the field order.
    std::vector<OnnxInput> listed;
    uint32_t f;
    uint64_t v;
    Reader s{};
    while (g.next(f, s, v)) {
        if (f == 1) graph.nodes.push_back(read_node(s));
        if (f == 5) graph.constants.insert(read_tensor(s));
        if (f == 11) listed.push_back(read_value_info(s));
        if (f == 12) graph.outputs.push_back(read_value_info(s));
    }
    for (auto& input : listed)
        if (!graph.constants.count(input.name)) graph.inputs.push_back(std::move(input));
}

}  // namespace

OnnxGraph read_onnx_graph_from_bytes(const std::string& bytes, const std::string& name) {
    OnnxGraph graph;
    try {
        // The reader points into bytes without copying, so the string must stay unchanged until
        // parsing ends.
        Reader model{reinterpret_cast<const uint8_t*>(bytes.data()),
                     reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size()};
        uint32_t f;
        uint64_t v;
        Reader s{};
        bool have_graph = false;
        while (model.next(f, s, v)) {
            if (f != 7) continue;  // graph
            have_graph = true;
            read_graph(s, graph);
        }
        // Thrown as out_of_range so that the handler below adds the model's name. A graph whose
        // listed inputs are all constants ends here too.
        if (!have_graph || graph.inputs.empty()) throw std::out_of_range("no graph inputs");
    } catch (const std::out_of_range& e) {
        throw RuntimeError("cannot load model " + name + ": not a valid ONNX file (" + e.what() + ")");
    }
    return graph;
}

}  // namespace vexmoro::inference
