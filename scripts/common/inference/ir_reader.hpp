#pragma once
// Reads a network in OpenVINO's IR form: the description (.xml, IR versions 10 and 11) and its weights
// (.bin, one block of bytes that Const layers point into). The layers come out ordered by their edges,
// every producer before its consumers, whatever their order in the file.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/inference/ir_tensor.hpp"

namespace vexmoro::inference {

struct IrPort {
    int id = 0;
    std::optional<ElementType> precision;  // from the port's precision attribute, when it has one
    Shape dims;                            // as the file states them; -1 for a dimension of unknown size
};

struct IrSource {
    size_t layer = 0;   // index into IrDocument::layers
    size_t output = 0;  // index into that layer's outputs
};

struct IrLayer {
    int id = 0;
    size_t file_index = 0;  // position among the file's layers
    std::string name, type, version;
    std::map<std::string, std::string> data;  // the attributes of <data>, as written
    std::vector<IrPort> inputs, outputs;
    std::vector<IrSource> sources;  // the producer of each input, in input order

    std::string describe() const { return "layer '" + name + "' (" + type + ")"; }
};

struct IrDocument {
    std::string xml_path, bin_path;
    std::string name;  // the net's own name
    int version = 0;
    std::vector<IrLayer> layers;  // producers before consumers
    std::shared_ptr<const std::string> weights;
};

// Fails with FileNotFoundError for a missing file and RuntimeError for everything else the files get
// wrong (malformed XML, unsupported IR version, broken edges, cycles, Const data outside the weights);
// every message names the file and the cause.
IrDocument read_ir(const std::string& xml_path, const std::string& bin_path);
// The same from the files' contents; the paths only name the files in messages.
IrDocument parse_ir(const std::string& xml_text, std::string weights, const std::string& xml_path,
                    const std::string& bin_path);

// Splits an IR list attribute ("1,1", "1, 1", "") into its items.
std::vector<std::string> split_ir_list(const std::string& text);

}  // namespace vexmoro::inference
