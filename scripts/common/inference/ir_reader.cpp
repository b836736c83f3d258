/*
 * Turns an IR description and its weights into an IrDocument whose layers stand in running order.
 * read_ir loads both files and hands their contents to parse_ir, which reads the layers in file
 * order, checks Const layers against the weights, links inputs to producers and then sorts. The
 * order of those steps matters: connect_edges fills `sources` with positions in the file's order,
 * and sort_by_edges relies on them and rewrites them to the sorted order. Problems found in the
 * contents are thrown as IrFileError, so a document that is returned has a producer for each input
 * and no cycle.
 */
#include "common/inference/ir_reader.hpp"

#include <charconv>
#include <iterator>
#include <limits>
#include <pugixml.hpp>
#include <queue>
#include <unordered_map>

#include "common/errors.hpp"
#include "common/inference/model_files.hpp"

namespace vexmoro::inference {

namespace {

// Local to this file, so callers catch it as the RuntimeError it derives from.
class IrFileError : public RuntimeError {
public:
    IrFileError(const std::string& xml, const std::string& cause)
        : RuntimeError("cannot read network " + xml + ": " + cause) {}
};

std::string trim(const std::string& s) {
    // With "  ab " the first kept character is at 2 and the last at 3, so the length is 3 - 2 + 1
    // = 2.
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::optional<int64_t> parse_int(const std::string& text) {
    const std::string t = trim(text);
    int64_t v = 0;
    // from_chars stops at the first character that does not belong to the number, so the end is
    // compared too: "12abc" and "1.5" are refused instead of read as 12 and 1. A number beyond 64
    // bits sets ec, and a leading "+" is not accepted.
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return std::nullopt;
    return v;
}

// A layer's or port's id: a whole number that fits an int, so no two ids of the file fold into one.
std::optional<int> parse_id(const std::string& text) {
    const auto v = parse_int(text);
    // Without the range check 4294967297 would narrow to 1 and be taken for another layer or port.
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return std::nullopt;
    return int(*v);
}

// `what` completes the message for a missing file, as in "network weights not found: ...".
std::string read_file(const std::string& path, const char* what) {
    return read_model_file(path, std::string("network ") + what);
}

// A dimension as the file writes it: a size, or -1 / "?" / a range for one it leaves open.
int64_t parse_dim(const std::string& text) {
    // "16" gives 16, while "-1", "?" and "1..5" all give -1. Zero is a real size and is kept.
    if (auto v = parse_int(text); v && *v >= 0) return *v;
    return -1;
}

std::vector<IrPort> read_ports(const pugi::xml_node& list, const std::string& xml, const std::string& where) {
    std::vector<IrPort> ports;
    for (const auto& port : list.children("port")) {
        auto id = parse_id(port.attribute("id").value());
        // A missing attribute reads as an empty string in pugixml, so this catches an absent id as
        // well as a malformed one.
        if (!id) throw IrFileError(xml, where + " has a port without a numeric id");
        IrPort p;
        p.id = *id;
        // A precision that the type table does not know leaves the field empty, just as a missing
        // attribute does; neither is an error here.
        if (const auto precision = port.attribute("precision"))
            p.precision = element_type_from_precision(precision.value());
        for (const auto& dim : port.children("dim")) p.dims.push_back(parse_dim(dim.text().get()));
        ports.push_back(std::move(p));
    }
    return ports;
}

// Name and type are filled in first because describe() builds the error messages from them.
// `index` counts from 0 and is kept as file_index, which the later sort does not change.
IrLayer read_layer(const pugi::xml_node& node, size_t index, const std::string& xml) {
    IrLayer layer;
    layer.file_index = index;
    layer.name = node.attribute("name").value();
    layer.type = node.attribute("type").value();
    layer.version = node.attribute("version").value();
    auto id = parse_id(node.attribute("id").value());
    if (!id || layer.type.empty())
        throw IrFileError(xml, "layer number " + std::to_string(index) + " ('" + layer.name +
                                   "') lacks a numeric id or a type");
    layer.id = *id;
    if (const auto data = node.child("data"))
        for (const auto& a : data.attributes()) layer.data[a.name()] = a.value();
    // A layer without an <input> or <output> element gives a null node, whose children are an
    // empty range, so it simply ends up with no ports there.
    layer.inputs = read_ports(node.child("input"), xml, layer.describe());
    layer.outputs = read_ports(node.child("output"), xml, layer.describe());
    return layer;
}

// A Const's bytes must lie inside the weights and match its shape (the attribute, else its output
// port's) and element type. Every number here comes from the file, so sums and products are checked.
void check_const(const IrLayer& layer, size_t weights_size, const std::string& xml, const std::string& bin) {
    // Attributes fetched through this lambda are mandatory; `shape` is looked up separately
    // because it may be absent.
    auto attr = [&](const char* key) -> std::string {
        auto it = layer.data.find(key);
        if (it == layer.data.end()) throw IrFileError(xml, layer.describe() + " lacks the attribute " + key);
        return it->second;
    };
    const auto type = element_type_from_name(trim(attr("element_type")));
    if (!type) throw IrFileError(xml, layer.describe() + " has the unknown element type '" + attr("element_type") + "'");
    const auto offset = parse_int(attr("offset"));
    const auto size = parse_int(attr("size"));
    if (!offset || !size || *offset < 0 || *size < 0)
        throw IrFileError(xml, layer.describe() + " has no valid offset and size");
    Shape shape;
    // An attribute that is present but empty means an empty shape and does not fall back to the
    // output port.
    if (layer.data.count("shape")) {
        for (const auto& item : split_ir_list(layer.data.at("shape"))) {
            auto d = parse_int(item);
            // An empty item, as in "1,,2", fails here too because parse_int refuses it.
            if (!d || *d < 0) throw IrFileError(xml, layer.describe() + " has the shape '" + layer.data.at("shape") + "'");
            shape.push_back(*d);
        }
    } else if (!layer.outputs.empty()) {
        shape = layer.outputs[0].dims;
    }
    int64_t count = 0, bytes = 0;
    try {
        count = element_count(shape);
    } catch (const IrNumberError& e) {
        throw IrFileError(xml, layer.describe() + ": " + e.what());
    }
    try {
        // The product gets a catch of its own so that the message can name the element count and
        // type that overflowed.
        bytes = checked_mul(count, int64_t(element_size(*type)));
    } catch (const IrNumberError&) {
        throw IrFileError(xml, layer.describe() + " has " + std::to_string(count) + " elements of " +
                                   element_type_name(*type) + ", more bytes than 64 bits can count");
    }
    // The size must match exactly: shape "1,3" of f16 is 3 elements of 2 bytes, so only a size of
    // 6 passes. Decoding can then take its count from the shape without passing the end of the
    // data.
    if (bytes != *size)
        throw IrFileError(xml, layer.describe() + " has " + std::to_string(*size) + " bytes for " +
                                   std::to_string(count) + " elements of " + element_type_name(*type));
    // Both are at most 2^63 - 1, so their sum fits in 64 unsigned bits.
    const uint64_t end = uint64_t(*offset) + uint64_t(*size);
    // `end` is one past the last byte, so offset 8 with size 4 still fits weights of 12 bytes.
    if (end > weights_size)
        throw IrFileError(xml, layer.describe() + " needs bytes " + std::to_string(*offset) + " to " +
                                   std::to_string(end) + " of the weights, but " + bin + " holds " +
                                   std::to_string(weights_size) + " bytes");
}

// Resolves the ids in <edges> into positions and stores the producer of each input in `sources`.
// The positions refer to `layers` as passed in, so the vector must not be reordered before
// sort_by_edges takes it.
void connect_edges(const pugi::xml_node& edges, std::vector<IrLayer>& layers, const std::string& xml) {
    std::unordered_map<int, size_t> by_id;
    for (size_t i = 0; i < layers.size(); ++i)
        if (!by_id.emplace(layers[i].id, i).second)
            throw IrFileError(xml, "two layers have the id " + std::to_string(layers[i].id));
    // A separate record is needed because a default IrSource, layer 0 and output 0, is also a
    // valid link and cannot mark an input as unconnected.
    std::vector<std::vector<bool>> connected(layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        layers[i].sources.assign(layers[i].inputs.size(), IrSource{});
        connected[i].assign(layers[i].inputs.size(), false);
    }
    // Port id -> position, per layer (the first port of an id): a lookup per edge that does not
    // grow with the layer's ports, however many a file gives one layer.
    using PortIndex = std::unordered_map<int, size_t>;
    auto index_ports = [](const std::vector<IrPort>& ports) {
        PortIndex index;
        // emplace keeps the first port of an id. A second input port with that id can never
        // receive an edge, so the check at the end of connect_edges rejects the layer.
        for (size_t k = 0; k < ports.size(); ++k) index.emplace(ports[k].id, k);
        return index;
    };
    std::vector<PortIndex> input_index, output_index;
    for (const auto& layer : layers) {
        input_index.push_back(index_ports(layer.inputs));
        output_index.push_back(index_ports(layer.outputs));
    }
    auto port_index = [](const PortIndex& index, int id) -> std::optional<size_t> {
        const auto it = index.find(id);
        if (it == index.end()) return std::nullopt;
        return it->second;
    };
    for (const auto& edge : edges.children("edge")) {
        auto from = parse_id(edge.attribute("from-layer").value());
        auto from_port = parse_id(edge.attribute("from-port").value());
        auto to = parse_id(edge.attribute("to-layer").value());
        auto to_port = parse_id(edge.attribute("to-port").value());
        const std::string where = "the edge from layer " + std::string(edge.attribute("from-layer").value()) +
                                  " to layer " + edge.attribute("to-layer").value();
        // parse_id gives nothing for a missing attribute and for one that is not a number, so both
        // count as incomplete.
        if (!from || !from_port || !to || !to_port) throw IrFileError(xml, where + " is incomplete");
        auto f = by_id.find(*from);
        auto t = by_id.find(*to);
        if (f == by_id.end() || t == by_id.end()) throw IrFileError(xml, where + " names a layer that does not exist");
        auto out = port_index(output_index[f->second], *from_port);
        auto in = port_index(input_index[t->second], *to_port);
        if (!out || !in) throw IrFileError(xml, where + " names a port that the layer does not have");
        // An input takes its value from one producer; a second edge would silently replace the
        // first. An output may feed many edges.
        if (connected[t->second][*in])
            throw IrFileError(xml, layers[t->second].describe() + " has two edges into its port " +
                                       std::to_string(*to_port));
        connected[t->second][*in] = true;
        // If the edge leaves layer id 7, listed third, by port id 2, the second of its outputs,
        // the stored source is {2, 1}.
        layers[t->second].sources[*in] = IrSource{f->second, *out};
    }
    // Runs after all edges are read, since they may come in any order. It is also what fails when
    // <edges> is missing but a layer has inputs.
    for (size_t i = 0; i < layers.size(); ++i)
        for (size_t k = 0; k < connected[i].size(); ++k)
            if (!connected[i][k])
                throw IrFileError(xml, layers[i].describe() + " has no edge into its port " +
                                           std::to_string(layers[i].inputs[k].id));
}

// Kahn's algorithm; among ready layers the one listed first in the file goes first.
std::vector<IrLayer> sort_by_edges(std::vector<IrLayer> layers, const std::string& xml) {
    const size_t n = layers.size();
    std::vector<size_t> waiting(n, 0);
    std::vector<std::vector<size_t>> consumers(n);
    for (size_t i = 0; i < n; ++i)
        for (const auto& s : layers[i].sources) {
            // Counts inputs, not distinct producers. A layer that takes two inputs from the same
            // producer waits for 2 and is listed twice among its consumers, so the two decrements
            // still bring it to 0.
            ++waiting[i];
            consumers[s.layer].push_back(i);
        }
    // std::greater makes this a min-heap, so top() is the smallest file position and the result is
    // the same on each run.
    std::priority_queue<size_t, std::vector<size_t>, std::greater<>> ready;
    for (size_t i = 0; i < n; ++i)
        if (!waiting[i]) ready.push(i);
    std::vector<size_t> order;
    while (!ready.empty()) {
        size_t i = ready.top();
        ready.pop();
        order.push_back(i);
        for (size_t c : consumers[i])
            if (--waiting[c] == 0) ready.push(c);
    }
    // Layers on a cycle, and those fed by one, never get down to 0 and are left out of `order`.
    // The first of them in the file is named.
    if (order.size() != n) {
        for (size_t i = 0; i < n; ++i)
            if (waiting[i]) throw IrFileError(xml, "the edges form a cycle through " + layers[i].describe());
    }
    // The inverse of `order`: for order {2, 0, 1} the positions are {1, 2, 0}, so the layer that
    // was at 2 is now at 0.
    std::vector<size_t> position(n);
    for (size_t k = 0; k < n; ++k) position[order[k]] = k;
    std::vector<IrLayer> sorted;
    sorted.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        // Moving is possible because each index occurs once in `order`. The sources still hold old
        // positions and must be translated before the layer is stored.
        IrLayer layer = std::move(layers[order[k]]);
        for (auto& s : layer.sources) s.layer = position[s.layer];
        sorted.push_back(std::move(layer));
    }
    return sorted;
}

}  // namespace

std::vector<std::string> split_ir_list(const std::string& text) {
    std::vector<std::string> items;
    // Blank text is a list of no items; without this the loop would return one empty item.
    if (trim(text).empty()) return items;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        // Empty items are kept, so "1," gives "1" and "". It is up to the caller to refuse them,
        // as check_const does.
        items.push_back(trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

IrDocument read_ir(const std::string& xml_path, const std::string& bin_path) {
    // Read in a statement of its own so that a missing description is reported before missing
    // weights.
    const std::string xml_text = read_file(xml_path, "description");
    return parse_ir(xml_text, read_file(bin_path, "weights"), xml_path, bin_path);
}

IrDocument parse_ir(const std::string& xml_text, std::string weights, const std::string& xml_path,
                    const std::string& bin_path) {
    IrDocument doc;
    doc.xml_path = xml_path;
    doc.bin_path = bin_path;
    // `weights` is moved from here, so later code must use doc.weights. Copies of the document
    // share this one block.
    doc.weights = std::make_shared<const std::string>(std::move(weights));

    pugi::xml_document xml;
    const auto parsed = xml.load_buffer(xml_text.data(), xml_text.size());
    if (!parsed)
        throw IrFileError(xml_path, std::string("malformed XML (") + parsed.description() + " at offset " +
                                        std::to_string(parsed.offset) + ")");
    const auto net = xml.child("net");
    if (!net) throw IrFileError(xml_path, "no <net> element");
    doc.name = net.attribute("name").value();
    const std::string version = net.attribute("version").value();
    auto v = parse_int(version);
    // Compared as a number, so surrounding blanks are accepted; the text is kept for the message.
    if (!v || (*v != 10 && *v != 11))
        throw IrFileError(xml_path, "IR version '" + version + "' is not supported (versions 10 and 11 are)");
    doc.version = int(*v);

    std::vector<IrLayer> layers;
    size_t index = 0;
    for (const auto& node : net.child("layers").children("layer")) layers.push_back(read_layer(node, index++, xml_path));
    if (layers.empty()) throw IrFileError(xml_path, "the network has no layers");
    // Must come before the sort only in the sense that bad constants are reported first; it needs
    // no edges, just the size of the weights.
    for (const auto& layer : layers)
        if (layer.type == "Const") check_const(layer, doc.weights->size(), xml_path, bin_path);
    connect_edges(net.child("edges"), layers, xml_path);
    doc.layers = sort_by_edges(std::move(layers), xml_path);
    return doc;
}

}  // namespace vexmoro::inference
