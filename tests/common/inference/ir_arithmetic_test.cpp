// Network files written to break the importer: sizes, offsets and products beyond 64 bits, NaN where
// a whole number is needed, folding that a few bytes of file could make endless. Each is refused with
// a message naming the file, the layer and the value, and returns: a hang fails the test by timeout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "common/errors.hpp"
#include "common/inference/model_files.hpp"
#include "common/inference/openvino_runtime.hpp"
#include "support/error_message.hpp"

using namespace vexmoro;
using namespace vexmoro::inference;
using vexmoro::testing::message_of;
namespace fs = std::filesystem;

namespace {

// A dimension may be -1, which is written into the description as it stands and marks an open
// size. The precision is upper case, unlike the element types inside the data attributes.
struct Port {
    Shape dims;
    std::string precision = "FP32";
};

// The members stand in the order the brace lists below fill them: name, type, data, inputs,
// outputs. The text in data goes into the XML unescaped, so it must already be valid attribute
// text.
struct Layer {
    std::string name, type, data;  // data: the attributes of <data>, as written
    std::vector<Port> inputs, outputs;
};

// Both port numbers are positions within their own side. ir_xml turns from_output into a file port
// id, so {2, 0, 3, 0} leaving a layer with two inputs is written with from-port 2.
struct Edge {
    size_t from, from_output, to, to_input;  // layer indexes and port positions
};

// Writes the dimensions unchecked, including -1 and products beyond 64 bits, because the importer
// has to be the one that refuses them. A shape without axes gives a port without dim elements.
std::string port_xml(int id, const Port& p) {
    std::string s = "<port id=\"" + std::to_string(id) + "\" precision=\"" + p.precision + "\">";
    for (int64_t d : p.dims) s += "<dim>" + std::to_string(d) + "</dim>";
    return s + "</port>";
}

// An IR v10 description; port ids number a layer's inputs first, then its outputs.
std::string ir_xml(const std::vector<Layer>& layers, const std::vector<Edge>& edges) {
    std::string s = "<?xml version=\"1.0\"?>\n<net name=\"hostile\" version=\"10\"><layers>";
    // A layer's position in the vector becomes its id, and the edges refer to layers by that same
    // position. Inserting a layer in the middle of a case therefore means renumbering its edges.
    for (size_t i = 0; i < layers.size(); ++i) {
        const Layer& l = layers[i];
        s += "<layer id=\"" + std::to_string(i) + "\" name=\"" + l.name + "\" type=\"" + l.type +
             "\" version=\"opset1\"><data " + l.data + "/>";
        // The counter runs on from inputs to outputs without restarting: a layer with two inputs
        // and one output gets ports 0, 1 and 2. The edges below count on this numbering.
        int id = 0;
        if (!l.inputs.empty()) {
            s += "<input>";
            for (const auto& p : l.inputs) s += port_xml(id++, p);
            s += "</input>";
        }
        if (!l.outputs.empty()) {
            s += "<output>";
            for (const auto& p : l.outputs) s += port_xml(id++, p);
            s += "</output>";
        }
        s += "</layer>";
    }
    s += "</layers><edges>";
    // The from-port skips the source layer's inputs, while the to-port needs no shift because
    // inputs are numbered first. The index e.from is not checked here, so an edge must start at a
    // layer in the list.
    for (const auto& e : edges)
        s += "<edge from-layer=\"" + std::to_string(e.from) + "\" from-port=\"" +
             std::to_string(layers[e.from].inputs.size() + e.from_output) + "\" to-layer=\"" + std::to_string(e.to) +
             "\" to-port=\"" + std::to_string(e.to_input) + "\"/>";
    return s + "</edges></net>\n";
}

// Shape, offset and size are independent arguments, and nothing here makes them agree. That lets a
// case claim a huge shape with 0 bytes, or an offset far behind the end of the weights.
std::string const_data(const std::string& type, const Shape& shape, size_t offset, size_t size) {
    std::string dims;
    for (size_t k = 0; k < shape.size(); ++k) dims += (k ? "," : "") + std::to_string(shape[k]);
    return "element_type=\"" + type + "\" shape=\"" + dims + "\" offset=\"" + std::to_string(offset) + "\" size=\"" +
           std::to_string(size) + "\"";
}

// The element type is given twice, as the lower-case type of the data and as the precision of the
// output port. The precision defaults to I64, so constants of f32 or i8 have to pass their own.
Layer constant(const std::string& name, const std::string& type, const Shape& shape, size_t offset, size_t size,
               const std::string& precision = "I64") {
    return {name, "Const", const_data(type, shape, offset, size), {}, {{shape, precision}}};
}

// Has one input port and no output. The tests read values under the name of the layer feeding it,
// such as "join" or "slice", and not under the name given here.
Layer result(const std::string& name, const Shape& shape, const std::string& precision = "FP32") {
    return {name, "Result", "", {{shape, precision}}, {}};
}

// Appends the values in the machine's own byte order. The type is named at the call, as in
// bytes_of<int64_t>({1}), because plain literals would otherwise be written as 4-byte ints.
// Results are joined with + to lay out constants behind one another.
template <typename T>
std::string bytes_of(std::initializer_list<T> values) {
    std::string s;
    for (T v : values) s.append(reinterpret_cast<const char*>(&v), sizeof v);
    return s;
}

// Gives each test a directory of its own for the generated files and removes it afterwards. The
// usual path is ir_xml, then write, then load, with the expected message built from the paths that
// write returned.
class HostileNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time from overwriting or
        // deleting one another's files.
        dir_ = fs::temp_directory_path() / ("vexmoro_hostile_ir_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes the pair and returns (description, weights).
    std::pair<std::string, std::string> write(const std::string& name, const std::string& xml, const std::string& bin) {
        // A name used again replaces the earlier pair, which the loops below rely on. The streams
        // are temporaries, so both files are flushed and closed before the paths are returned to
        // be loaded.
        const fs::path x = dir_ / (name + ".xml"), b = dir_ / (name + ".bin");
        std::ofstream(x, std::ios::binary) << xml;
        std::ofstream(b, std::ios::binary) << bin;
        return {x.string(), b.string()};
    }

    // Reads and builds in one call, so an error of either step reaches the caller. The core is
    // gone when this returns, yet callers go on to infer, so the network has to work without it.
    static std::shared_ptr<ExecutableNetwork> load(const std::pair<std::string, std::string>& files) {
        IECore core;
        return core.load_network(core.read_network(files.first, files.second), "CPU");
    }

    fs::path dir_;
};

}  // namespace

TEST_F(HostileNetwork, NumbersBeyondSixtyFourBitsAreRefusedByFileLayerAndValue) {
    // Used as the offset of the constant 'far'. Its 8 bytes would end at 9223372036854775807 + 8 =
    // 9223372036854775815, which no signed 64-bit number can hold, and the message must still
    // print that sum correctly.
    const int64_t max = std::numeric_limits<int64_t>::max();
    // The product is 2^62 * 4 = 2^64, which wraps to exactly 0 in 64 bits. An unchecked product
    // would make the reshape target look like an empty shape instead of a huge one.
    const std::string i64_2x4 = bytes_of<int64_t>({4611686018427387904, 4});
    // One faulty network with the exact message it must cause. The case text is used for the
    // failure trace, and the other members describe the two files to write.
    struct Case {
        const char* what;
        std::vector<Layer> layers;
        std::vector<Edge> edges;
        std::string bin;
        std::string message;  // after "cannot read network <xml>: " (read) or "network <xml>: " (build)
        // True when read_network refuses the file, as for constants whose shape or byte range is
        // impossible. False when the fault appears while the network is built, as for folded
        // values and reshape targets. The two steps begin their messages differently.
        bool at_read;
    };
    // Where the numbers come from: 2^61 elements of 4 bytes make 2^63, one more than a signed
    // 64-bit number holds. A kernel of 3 spans 2 steps of the dilation, hence 2 *
    // 9223372036854775807. The sum broadcasts to 4096 * 4097 = 16781312 values, just 4096 above
    // the limit of 16777216. The priors need 2 * 100000 * 100000 * 4 = 80000000000 values from 32
    // bytes of weights. The detection table is refused by its row count alone, although its inputs
    // are tiny.
    const std::vector<Case> cases = {
        {"a shape whose product wraps to zero, joined ahead of time",
         {constant("huge", "i8", {4611686018427387904, 4}, 0, 0, "I8"),
          {"join", "Concat", "axis=\"1\"", {{{4611686018427387904, 4}, "I8"}, {{4611686018427387904, 4}, "I8"}},
           {{{-1, 8}, "I8"}}},
          result("out", {-1, 8}, "I8")},
         {{0, 0, 1, 0}, {0, 0, 1, 1}, {1, 0, 2, 0}},
         "",
         "layer 'huge' (Const): the shape [4611686018427387904,4] has more elements than 64 bits can count",
         true},
        {"a size in bytes beyond 64 bits",
         {constant("wide", "f32", {2305843009213693952}, 0, 0, "FP32"), result("out", {2305843009213693952})},
         {{0, 0, 1, 0}},
         "",
         "layer 'wide' (Const) has 2305843009213693952 elements of f32, more bytes than 64 bits can count",
         true},
        {"an offset at the end of 64 bits",
         {constant("far", "i64", {1}, size_t(max), 8), result("out", {1}, "I64")},
         {{0, 0, 1, 0}},
         bytes_of<int64_t>({1}),
         "layer 'far' (Const) needs bytes 9223372036854775807 to 9223372036854775815 of the weights, but BIN holds 8 bytes",
         true},
        {"a reshape target whose product overflows",
         {{"data", "Parameter", "element_type=\"f32\" shape=\"1,4\"", {}, {{{1, 4}}}},
          constant("target", "i64", {2}, 0, 16),
          {"reshape", "Reshape", "special_zero=\"false\"", {{{1, 4}}, {{2}, "I64"}}, {{{-1, -1}}}},
          result("out", {-1, -1})},
         {{0, 0, 2, 0}, {1, 0, 2, 1}, {2, 0, 3, 0}},
         i64_2x4,
         "layer 'reshape' (Reshape): its target [4611686018427387904,4] has more elements than 64 bits can count",
         false},
        {"a reshape target with an open axis beside sizes that overflow",
         {{"data", "Parameter", "element_type=\"f32\" shape=\"1,4\"", {}, {{{1, 4}}}},
          constant("target", "i64", {3}, 0, 24),
          {"reshape", "Reshape", "special_zero=\"false\"", {{{1, 4}}, {{3}, "I64"}}, {{{-1, -1, -1}}}},
          result("out", {-1, -1, -1})},
         {{0, 0, 2, 0}, {1, 0, 2, 1}, {2, 0, 3, 0}},
         bytes_of<int64_t>({-1, 4611686018427387904, 4}),
         "layer 'reshape' (Reshape): its target [-1,4611686018427387904,4] has more elements than 64 bits can count",
         false},
        {"a NaN converted to a whole number",
         {constant("nan", "f32", {1}, 0, 4, "FP32"),
          {"convert", "Convert", "destination_type=\"i64\"", {{{1}}}, {{{1}, "I64"}}},
          result("out", {1}, "I64")},
         {{0, 0, 1, 0}, {1, 0, 2, 0}},
         bytes_of<float>({std::numeric_limits<float>::quiet_NaN()}),
         "layer 'convert' (Convert): cannot convert float nan to integer",
         false},
        {"an infinite reshape target",
         {{"data", "Parameter", "element_type=\"f32\" shape=\"1,4\"", {}, {{{1, 4}}}},
          constant("target", "f32", {1}, 0, 4, "FP32"),
          {"reshape", "Reshape", "special_zero=\"false\"", {{{1, 4}}, {{1}}}, {{{-1}}}},
          result("out", {-1})},
         {{0, 0, 2, 0}, {1, 0, 2, 1}, {2, 0, 3, 0}},
         bytes_of<float>({std::numeric_limits<float>::infinity()}),
         "layer 'reshape' (Reshape): cannot convert float inf to integer",
         false},
        {"a dilation that overflows the window",
         {{"data", "Parameter", "element_type=\"f32\" shape=\"1,1,4,4\"", {}, {{{1, 1, 4, 4}}}},
          constant("weights", "f32", {1, 1, 3, 3}, 0, 36, "FP32"),
          {"conv", "Convolution",
           "strides=\"1,1\" dilations=\"9223372036854775807,1\" pads_begin=\"0,0\" pads_end=\"0,0\" auto_pad=\"explicit\"",
           {{{1, 1, 4, 4}}, {{1, 1, 3, 3}}},
           {{{1, 1, 2, 2}}}},
          result("out", {1, 1, 2, 2})},
         {{0, 0, 2, 0}, {1, 0, 2, 1}, {2, 0, 3, 0}},
         std::string(36, '\0'),
         "layer 'conv' (Convolution): 2 * 9223372036854775807 is beyond 64 bits",
         false},
        {"a broadcast that folds more values than allowed",
         {constant("column", "i8", {4096, 1}, 0, 4096, "I8"), constant("row", "i8", {1, 4097}, 4096, 4097, "I8"),
          {"sum", "Add", "", {{{4096, 1}, "I8"}, {{1, 4097}, "I8"}}, {{{4096, 4097}, "I8"}}},
          result("out", {4096, 4097}, "I8")},
         {{0, 0, 2, 0}, {1, 0, 2, 1}, {2, 0, 3, 0}},
         std::string(4096 + 4097, '\1'),
         "layer 'sum' (Add): it would compute 16781312 values [4096,4097] while building, more than the 16777216 allowed",
         false},
        {"prior boxes for a huge feature map",
         {constant("map", "i64", {2}, 0, 16), constant("image", "i64", {2}, 16, 16),
          {"priors", "PriorBoxClustered", "width=\"10\" height=\"10\" variance=\"0.1\" clip=\"1\"",
           {{{2}, "I64"}, {{2}, "I64"}}, {{{2, -1}}}},
          result("out", {2, -1})},
         {{0, 0, 2, 0}, {1, 0, 2, 1}, {2, 0, 3, 0}},
         bytes_of<int64_t>({100000, 100000, 300, 300}),
         "layer 'priors' (PriorBoxClustered): it would compute 80000000000 values [2,40000000000] while building, more "
         "than the 16777216 allowed",
         false},
        {"a detection table of a trillion rows",
         {{"loc", "Parameter", "element_type=\"f32\" shape=\"1,4\"", {}, {{{1, 4}}}},
          {"conf", "Parameter", "element_type=\"f32\" shape=\"1,2\"", {}, {{{1, 2}}}},
          {"priors", "Parameter", "element_type=\"f32\" shape=\"1,2,4\"", {}, {{{1, 2, 4}}}},
          {"detect", "DetectionOutput",
           "num_classes=\"2\" keep_top_k=\"1000000000000\" normalized=\"1\" share_location=\"1\" "
           "code_type=\"caffe.PriorBoxParameter.CENTER_SIZE\"",
           {{{1, 4}}, {{1, 2}}, {{1, 2, 4}}},
           {{{1, 1, -1, 7}}}},
          result("out", {1, 1, -1, 7})},
         {{0, 0, 3, 0}, {1, 0, 3, 1}, {2, 0, 3, 2}, {3, 0, 4, 0}},
         "",
         "layer 'detect' (DetectionOutput): its table of 1000000000000 rows holds more than the 16777216 values allowed",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same file name serves every case, since a pair is finished with before the next one
        // is written.
        const auto files = write("case", ir_xml(c.layers, c.edges), c.bin);
        // The prefix shows which step refused the file. A case refused in the wrong step fails
        // here even if the rest of its message is right.
        std::string want = (c.at_read ? "cannot read network " : "network ") + files.first + ": " + c.message;
        // BIN in a message stands for the path of the weights, which is not known until the files
        // are written. Messages without it are left as they are.
        if (const size_t at = want.find("BIN"); at != std::string::npos) want.replace(at, 3, files.second);
        // Compares the whole text, so the layer, the value and the limit must all be reported
        // exactly. A wrapped number in the message would fail too.
        EXPECT_EQ(message_of<RuntimeError>([&] { load(files); }), want);
    }
}

// Cases that look hostile but are sound: they build, in bounded time, and give the right values.
TEST_F(HostileNetwork, ExtremeButSoundNumbersBuildAndRun) {
    // An empty constant with a huge leading axis, joined with itself: nothing to join, however many
    // blocks the axes before the join count. (Both once ran a loop of that many steps.)
    {
        // The product is 1000000000000 * 0 = 0 elements, so 0 bytes and an empty weights file are
        // consistent. The zero axis makes the shape valid, in contrast to the wrapped product in
        // the test above.
        const Shape empty = {1000000000000, 0};
        const auto files = write(
            "empty", ir_xml({constant("none", "i8", empty, 0, 0, "I8"),
                             {"join", "Concat", "axis=\"1\"", {{empty, "I8"}, {empty, "I8"}}, {{empty, "I8"}}},
                             result("out", empty, "I8")},
                            {{0, 0, 1, 0}, {0, 0, 1, 1}, {1, 0, 2, 0}}),
            "");
        // The network consists of constants and has no Parameter, so it runs with an empty input
        // map.
        const auto out = load(files)->infer({});
        // The shape has to survive although no values exist: axis 1 joins to 0 + 0 = 0, and the
        // leading 1000000000000 stays.
        EXPECT_EQ(out.at("join").shape, empty);
        EXPECT_TRUE(out.at("join").data.empty());
    }
    // Prior boxes for a feature map with no cells, however long its other side.
    {
        // The weights hold the map size {1000000000000, 0} at byte 0 and the image size {300, 300}
        // at byte 16. Cells number 1000000000000 * 0 = 0, so the last axis is 0 and the limit on
        // folded values is not reached.
        const auto files = write(
            "no_cells", ir_xml({constant("map", "i64", {2}, 0, 16), constant("image", "i64", {2}, 16, 16),
                                {"priors", "PriorBoxClustered", "width=\"10\" height=\"10\" variance=\"0.1\" clip=\"1\"",
                                 {{{2}, "I64"}, {{2}, "I64"}}, {{{2, 0}}}},
                                result("out", {2, 0})},
                               {{0, 0, 2, 0}, {1, 0, 2, 1}, {2, 0, 3, 0}}),
            bytes_of<int64_t>({1000000000000, 0, 300, 300}));
        EXPECT_EQ(load(files)->infer({}).at("priors").shape, (Shape{2, 0}));
    }
    // Strides at both ends of 64 bits take one value: the first, or (walking back) the last.
    const int64_t max = std::numeric_limits<int64_t>::max(), min = std::numeric_limits<int64_t>::min();
    // Runs both strides twice, once on a network input and once on a constant, because slicing at
    // run time and folding while building must give the same value.
    for (bool known_input : {false, true}) {
        // With the largest stride, the slice starts at index 0, takes 10, and the next step is
        // past the end. With the smallest, the mask "1" drops the stated begin and end, so the
        // walk starts at index 4, takes 50, and steps past the front. Adding either stride
        // carelessly to an index, or negating the smallest, would overflow.
        for (const auto& [stride, begin_mask, want] : {std::tuple{max, "0", 10.0f}, std::tuple{min, "1", 50.0f}}) {
            SCOPED_TRACE(std::to_string(stride) + (known_input ? ", folded" : ", at run time"));
            // The folded variant reads its 5 floats at byte 48, behind three pairs of 8-byte
            // integers: 3 * 2 * 8 = 48.
            const Layer data = known_input ? constant("data", "f32", {1, 5}, 48, 20, "FP32")
                                           : Layer{"data", "Parameter", "element_type=\"f32\" shape=\"1,5\"", {}, {{{1, 5}}}};
            // In order: begin {0, 0}, end {1, 5}, stride {1, stride}, then the data. The offsets
            // 0, 16, 32 and 48 in the layers depend on this order.
            const std::string bin = bytes_of<int64_t>({0, 0, 1, 5, 1, stride}) + bytes_of<float>({10, 20, 30, 40, 50});
            const auto files = write(
                "slice",
                ir_xml({data, constant("begin", "i64", {2}, 0, 16), constant("end", "i64", {2}, 16, 16),
                        constant("stride", "i64", {2}, 32, 16),
                        {"slice", "StridedSlice",
                         std::string("begin_mask=\"0,") + begin_mask + "\" end_mask=\"0," + begin_mask +
                             "\" new_axis_mask=\"0,0\" shrink_axis_mask=\"0,0\" ellipsis_mask=\"0,0\"",
                         {{{1, 5}}, {{2}, "I64"}, {{2}, "I64"}, {{2}, "I64"}},
                         {{{1, 1}}}},
                        result("out", {1, 1})},
                       {{0, 0, 4, 0}, {1, 0, 4, 1}, {2, 0, 4, 2}, {3, 0, 4, 3}, {4, 0, 5, 0}}),
                bin);
            InputMap inputs;
            // The folded variant has no input named "data", so its map must stay empty.
            if (!known_input) inputs["data"] = Tensor{{1, 5}, {10, 20, 30, 40, 50}};
            const auto out = load(files)->infer(inputs);
            EXPECT_EQ(out.at("slice").shape, (Shape{1, 1}));
            EXPECT_EQ(out.at("slice").data, std::vector<float>{want});
        }
    }
}

// A published description paired with another network's weights reads its reshape targets from
// convolution weights: products far beyond 64 bits, refused at the first.
TEST_F(HostileNetwork, APublishedDescriptionWithAnotherNetworksWeightsIsRefused) {
    const std::string gaze = model_file("eye/intel/gaze-estimation-adas-0002/FP16/gaze-estimation-adas-0002.xml");
    const std::string head = model_file("eye/intel/head-pose-estimation-adas-0001/FP16/head-pose-estimation-adas-0001.bin");
    // The published networks are installed separately, so their absence skips the test instead of
    // failing it.
    if (!fs::exists(gaze) || !fs::exists(head)) GTEST_SKIP() << "the published eye networks are not installed (setup)";
    // The expected text starts with "network " and not with "cannot read network ", so the
    // mismatched pair gets through reading and is refused while building, when the reshape
    // target's values are used.
    EXPECT_EQ(message_of<RuntimeError>([&] { load({gaze, head}); }),
              "network " + gaze +
                  ": layer '130' (Reshape): its target [2315734723274384327,2097582671886065884] has more elements "
                  "than 64 bits can count");
}
