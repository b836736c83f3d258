#!/usr/bin/python3
"""Writes one tiny OpenVINO IR network per layer type the importer handles, each with the same network
as ONNX (where ONNX has the operation) and the expected outputs computed here directly with numpy.

Usage: tiny_ir.py OUTDIR
Per case NAME: OUTDIR/NAME.xml, NAME.bin, NAME.onnx (when the case has one), NAME.<input>.in and
NAME.<output>.out (float32, little-endian). OUTDIR/manifest.txt lists per case:
    case NAME IR_VERSION HAS_ONNX
    input NAME FILE d0 d1 ...
    output NAME FILE d0 d1 ...
The layers are written in a shuffled order, so a reader must order them by their edges.
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

rng = np.random.default_rng(11)
OUT = sys.argv[1]

# ---------------------------------------------------------------- numpy reference operators (NCHW)


def conv(x, w, pads_begin, pads_end, strides, dilations, group=1):
    n, c, h, wd = x.shape
    o, cg, kh, kw = w.shape
    xp = np.pad(x, ((0, 0), (0, 0), (pads_begin[0], pads_end[0]), (pads_begin[1], pads_end[1])))
    eh, ew = (kh - 1) * dilations[0] + 1, (kw - 1) * dilations[1] + 1
    oh = (xp.shape[2] - eh) // strides[0] + 1
    ow = (xp.shape[3] - ew) // strides[1] + 1
    y = np.zeros((n, o, oh, ow))
    og = o // group
    for g in range(group):
        xg = xp[:, g * cg:(g + 1) * cg]
        wg = w[g * og:(g + 1) * og]
        for i in range(oh):
            for j in range(ow):
                patch = xg[:, :, i * strides[0]:i * strides[0] + eh:dilations[0],
                           j * strides[1]:j * strides[1] + ew:dilations[1]]
                y[:, g * og:(g + 1) * og, i, j] = np.einsum("nchw,ochw->no", patch, wg)
    return y


def max_pool(x, kernel, strides, pads_begin, pads_end, ceil, dilations=(1, 1)):
    n, c, h, w = x.shape
    eh, ew = (kernel[0] - 1) * dilations[0] + 1, (kernel[1] - 1) * dilations[1] + 1
    def size(length, pb, pe, e, s):
        span = length + pb + pe - e
        return (-(-span // s) if ceil else span // s) + 1
    oh, ow = size(h, pads_begin[0], pads_end[0], eh, strides[0]), size(w, pads_begin[1], pads_end[1], ew, strides[1])
    y = np.zeros((n, c, oh, ow))
    for i in range(oh):
        for j in range(ow):
            best = np.full((n, c), -np.inf)
            for a in range(kernel[0]):
                for b in range(kernel[1]):
                    r = i * strides[0] - pads_begin[0] + a * dilations[0]
                    q = j * strides[1] - pads_begin[1] + b * dilations[1]
                    if 0 <= r < h and 0 <= q < w:
                        best = np.maximum(best, x[:, :, r, q])
            y[:, :, i, j] = best
    return y


def softmax(x, axis):
    e = np.exp(x - x.max(axis=axis, keepdims=True))
    return e / e.sum(axis=axis, keepdims=True)


def elu(x, alpha):
    return np.where(x > 0, x, alpha * (np.exp(x) - 1))


# ---------------------------------------------------------------- IR writing

ETYPE = {np.dtype(np.float32): ("f32", "FP32"), np.dtype(np.float16): ("f16", "FP16"),
         np.dtype(np.int64): ("i64", "I64"), np.dtype(np.int32): ("i32", "I32")}


class Value:
    """An output port of the IR network, its ONNX name and its value as numpy computes it."""

    def __init__(self, layer, port, onnx_name, value, known=False):
        self.layer, self.port, self.onnx, self.value, self.known = layer, port, onnx_name, value, known


class Case:
    def __init__(self, name, version=10, with_onnx=True):
        self.name, self.version, self.with_onnx = name, version, with_onnx
        self.layers, self.edges, self.bin = [], [], bytearray()
        self.nodes, self.inits, self.onnx_inputs, self.onnx_outputs = [], [], [], []
        self.inputs, self.outputs = [], []

    def _add_layer(self, ltype, inputs, out_values, data=None, opset="opset1", name=None):
        lid = len(self.layers)
        name = name or "%s_%d" % (ltype.lower(), lid)
        ports_in = []
        for k, v in enumerate(inputs):
            ports_in.append(k)
            self.edges.append((v.layer, v.port, lid, k))
        outs = []
        for k, arr in enumerate(out_values):
            outs.append((len(inputs) + k, arr))
        self.layers.append(dict(id=lid, name=name, type=ltype, opset=opset, data=data or {},
                                ins=[(k, inputs[k].value.shape) for k in range(len(inputs))], outs=outs))
        return lid, name

    def param(self, name, shape, etype="f32", low=-1.0, high=1.0):
        value = rng.uniform(low, high, shape).astype(np.float32)
        lid, _ = self._add_layer("Parameter", [], [value], dict(element_type=etype, shape=",".join(map(str, shape))),
                                 name=name)
        self.inputs.append((name, value))
        self.onnx_inputs.append(helper.make_tensor_value_info(name, TensorProto.FLOAT, list(shape)))
        return Value(lid, 0, name, value)

    def const(self, array, compress=False):
        """A Const; with compress, stored as f16 and followed by a Convert to f32 (the FP16 IR form)."""
        array = np.asarray(array)
        stored = array.astype(np.float16) if compress else array
        while len(self.bin) % 8:
            self.bin.append(0)
        offset = len(self.bin)
        self.bin += stored.tobytes()
        etype = ETYPE[stored.dtype][0]
        value = stored.astype(np.float32) if compress else array
        lid, name = self._add_layer("Const", [], [stored], dict(element_type=etype, shape=",".join(map(str, array.shape)),
                                                                offset=str(offset), size=str(stored.nbytes)))
        v = Value(lid, 0, name, stored, known=True)
        if compress:
            v = self.layer("Convert", [v], value, data=dict(destination_type="f32"), onnx=False)
        v.value = value
        init = value.astype(np.float32) if value.dtype.kind == "f" else value.astype(np.int64)
        self.inits.append(numpy_helper.from_array(init, v.onnx))
        v.known = True
        return v

    def layer(self, ltype, inputs, value, data=None, opset="opset1", onnx=None, name=None, extra_outputs=()):
        """One layer with one output (plus unread extra outputs); onnx: (op, attrs, extra input names)."""
        lid, lname = self._add_layer(ltype, inputs, [value] + list(extra_outputs), data, opset, name)
        if extra_outputs:  # users name one output of several by its number
            lname += ".0"
        v = Value(lid, len(inputs), lname, value)
        if onnx:
            op, attrs, onnx_inputs = onnx
            self.nodes.append(helper.make_node(op, onnx_inputs if onnx_inputs is not None else [i.onnx for i in inputs],
                                               [lname], **attrs))
        return v

    def onnx_const(self, array, dtype=np.int64):
        name = "oc%d" % len(self.inits)
        self.inits.append(numpy_helper.from_array(np.asarray(array, dtype), name))
        return name

    def result(self, v):
        self._add_layer("Result", [v], [], name=v.onnx + "/sink_port_0")
        self.outputs.append((v.onnx, v.value))
        self.onnx_outputs.append(helper.make_tensor_value_info(v.onnx, TensorProto.FLOAT, list(v.value.shape)))

    # ---- files

    def xml(self):
        lines = ['<?xml version="1.0"?>', '<net name="%s" version="%d">' % (self.name, self.version), "\t<layers>"]
        order = list(range(len(self.layers)))
        rng.shuffle(order)
        for i in order:
            l = self.layers[i]
            lines.append('\t\t<layer id="%d" name="%s" type="%s" version="%s">' % (l["id"], l["name"], l["type"],
                                                                                   l["opset"]))
            if l["data"]:
                lines.append("\t\t\t<data %s/>" % " ".join('%s="%s"' % kv for kv in l["data"].items()))
            if l["ins"]:
                lines.append("\t\t\t<input>")
                for port, shape in l["ins"]:
                    lines.append('\t\t\t\t<port id="%d">%s</port>' % (port, "".join("<dim>%d</dim>" % d for d in shape)))
                lines.append("\t\t\t</input>")
            if l["outs"]:
                lines.append("\t\t\t<output>")
                for port, arr in l["outs"]:
                    precision = ETYPE.get(np.asarray(arr).dtype, ("f32", "FP32"))[1]
                    names = ' names="%s"' % l["name"] if self.version == 11 else ""
                    lines.append('\t\t\t\t<port id="%d" precision="%s"%s>%s</port>' % (
                        port, precision, names, "".join("<dim>%d</dim>" % d for d in np.shape(arr))))
                lines.append("\t\t\t</output>")
            lines.append("\t\t</layer>")
        lines.append("\t</layers>\n\t<edges>")
        for e in sorted(self.edges, key=lambda e: (e[2], e[3])):
            lines.append('\t\t<edge from-layer="%d" from-port="%d" to-layer="%d" to-port="%d"/>' % e)
        lines.append("\t</edges>\n</net>\n")
        return "\n".join(lines)

    def write(self, manifest):
        base = os.path.join(OUT, self.name)
        with open(base + ".xml", "w") as f:
            f.write(self.xml())
        with open(base + ".bin", "wb") as f:
            f.write(bytes(self.bin))
        if self.with_onnx:
            graph = helper.make_graph(self.nodes, self.name, self.onnx_inputs, self.onnx_outputs, self.inits)
            model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
            model.ir_version = 8
            onnx.checker.check_model(model)
            onnx.save(model, base + ".onnx")
        manifest.append("case %s %d %d" % (self.name, self.version, int(self.with_onnx)))
        for kind, items, ext in (("input", self.inputs, "in"), ("output", self.outputs, "out")):
            for name, value in items:
                file = "%s.%s.%s" % (self.name, name.replace("/", "_"), ext)
                np.asarray(value, np.float32).tofile(os.path.join(OUT, file))
                manifest.append("%s %s %s %s" % (kind, name, file, " ".join(map(str, np.shape(value)))))


def ints(values):
    return ",".join(map(str, values))


# ---------------------------------------------------------------- one case per layer type


def case_convolution(version):
    c = Case("convolution_v%d" % version, version)
    x = c.param("data", (1, 3, 7, 8))
    w = (rng.standard_normal((4, 3, 3, 2)) * 0.5).astype(np.float32)
    b = (rng.standard_normal((1, 4, 1, 1)) * 0.2).astype(np.float32)
    wc = c.const(w, compress=version == 11)
    y = conv(x.value, wc.value, (1, 0), (0, 1), (2, 1), (1, 2))
    data = dict(strides="2,1", dilations="1,2", pads_begin="1,0", pads_end="0,1")
    if version == 11:
        data["auto_pad"] = "explicit"
    conv_v = c.layer("Convolution", [x, wc], y, data, onnx=("Conv", dict(pads=[1, 0, 0, 1], strides=[2, 1],
                                                                        dilations=[1, 2]), None))
    bc = c.const(b, compress=version == 11)
    out = c.layer("Add", [conv_v, bc], y + bc.value, onnx=("Add", {}, None), name="conv_out")
    c.result(out)
    # "same" padding worked out by the importer: one row and one column on each side here.
    w2 = (rng.standard_normal((2, 3, 3, 3)) * 0.5).astype(np.float32)
    w2c = c.const(w2)
    y2 = conv(x.value, w2, (1, 1), (1, 1), (2, 1), (1, 1))
    same = c.layer("Convolution", [x, w2c], y2, dict(strides="2,1", dilations="1,1", pads_begin="0,0", pads_end="0,0",
                                                     auto_pad="same_upper"),
                   onnx=("Conv", dict(pads=[1, 1, 1, 1], strides=[2, 1]), None), name="same_out")
    c.result(same)
    return c


def case_group_convolution():
    c = Case("group_convolution")
    x = c.param("data", (1, 4, 6, 6))
    depthwise = (rng.standard_normal((4, 1, 1, 3, 3)) * 0.5).astype(np.float32)
    grouped = (rng.standard_normal((2, 3, 2, 3, 3)) * 0.5).astype(np.float32)
    dw = c.const(depthwise)
    y = conv(x.value, depthwise.reshape(4, 1, 3, 3), (1, 1), (1, 1), (1, 1), (1, 1), group=4)
    d = c.layer("GroupConvolution", [x, dw], y, dict(strides="1,1", dilations="1,1", pads_begin="1,1", pads_end="1,1"),
                onnx=("Conv", dict(pads=[1, 1, 1, 1], group=4), [x.onnx, c.onnx_const(depthwise.reshape(4, 1, 3, 3),
                                                                                     np.float32)]),
                name="depthwise")
    c.result(d)
    gw = c.const(grouped)
    y2 = conv(x.value, grouped.reshape(6, 2, 3, 3), (2, 2), (2, 2), (2, 2), (2, 2), group=2)
    g = c.layer("GroupConvolution", [x, gw], y2, dict(strides="2,2", dilations="2,2", pads_begin="2,2", pads_end="2,2"),
                onnx=("Conv", dict(pads=[2, 2, 2, 2], group=2, strides=[2, 2], dilations=[2, 2]),
                      [x.onnx, c.onnx_const(grouped.reshape(6, 2, 3, 3), np.float32)]), name="grouped")
    c.result(g)
    return c


def case_arithmetic():
    c = Case("add_subtract_multiply", 11)
    x = c.param("x", (1, 3, 4, 5))
    y = c.param("y", (1, 1, 4, 1))
    scale = c.const(rng.standard_normal((1, 3, 1, 1)).astype(np.float32))
    m = c.layer("Multiply", [x, scale], x.value * scale.value, dict(auto_broadcast="numpy"), onnx=("Mul", {}, None))
    a = c.layer("Add", [m, y], m.value + y.value, dict(auto_broadcast="numpy"), onnx=("Add", {}, None))
    shift = c.const(rng.standard_normal((5,)).astype(np.float32))
    s = c.layer("Subtract", [shift, a], shift.value - a.value, dict(auto_broadcast="numpy"), onnx=("Sub", {}, None),
                name="difference")
    c.result(s)
    return c


def case_activations():
    c = Case("relu_elu")
    x = c.param("data", (1, 2, 3, 4), low=-3, high=3)
    r = c.layer("ReLU", [x], np.maximum(x.value, 0), onnx=("Relu", {}, None), name="relu")
    c.result(r)
    e = c.layer("Elu", [x], elu(x.value, 0.5), dict(alpha="0.5"), onnx=("Elu", dict(alpha=0.5), None), name="elu")
    c.result(e)
    return c


def case_max_pool():
    c = Case("max_pool", 11)
    x = c.param("data", (1, 2, 9, 10))
    y = max_pool(x.value, (3, 3), (2, 2), (0, 0), (0, 0), ceil=True)
    p = c.layer("MaxPool", [x], y, dict(kernel="3,3", strides="2,2", pads_begin="0,0", pads_end="0,0",
                                        rounding_type="ceil", auto_pad="explicit"),
                onnx=("MaxPool", dict(kernel_shape=[3, 3], strides=[2, 2], ceil_mode=1), None), name="ceil_pool")
    c.result(p)
    y8 = max_pool(x.value, (2, 3), (1, 2), (1, 0), (0, 1), ceil=False, dilations=(2, 1))
    p8 = c.layer("MaxPool", [x], y8, dict(kernel="2,3", strides="1,2", dilations="2,1", pads_begin="1,0",
                                          pads_end="0,1", rounding_type="floor", auto_pad="explicit",
                                          index_element_type="i64", axis="0"), opset="opset8",
                 onnx=("MaxPool", dict(kernel_shape=[2, 3], strides=[1, 2], dilations=[2, 1], pads=[1, 0, 0, 1]), None),
                 name="dilated_pool", extra_outputs=[np.zeros(y8.shape, np.int64)])
    c.result(p8)
    return c


def case_softmax():
    c = Case("softmax", 11)
    x = c.param("data", (1, 3, 4), low=-4, high=4)
    s1 = c.layer("SoftMax", [x], softmax(x.value, 1), dict(axis="1"), onnx=("Softmax", dict(axis=1), None),
                 name="softmax_1")
    c.result(s1)
    s8 = c.layer("SoftMax", [x], softmax(x.value, -1), dict(axis="-1"), opset="opset8",
                 onnx=("Softmax", dict(axis=-1), None), name="softmax_8")
    c.result(s8)
    return c


def case_concat():
    c = Case("concat")
    a = c.param("a", (1, 2, 3))
    b = c.param("b", (1, 4, 3))
    k = c.const(rng.standard_normal((1, 1, 3)).astype(np.float32))
    cat = c.layer("Concat", [a, k, b], np.concatenate([a.value, k.value, b.value], 1), dict(axis="1"),
                  onnx=("Concat", dict(axis=1), None), name="joined")
    c.result(cat)
    last = c.layer("Concat", [a, a], np.concatenate([a.value, a.value], -1), dict(axis="-1"),
                   onnx=("Concat", dict(axis=-1), None), name="joined_last")
    c.result(last)
    return c


def case_shape_arithmetic():
    """ShapeOf, StridedSlice, Convert and Concat of known values computing a Reshape target."""
    c = Case("shape_of_convert", 11)
    x = c.param("data", (1, 4, 3, 5))
    shape = c.layer("ShapeOf", [x], np.array(x.value.shape, np.int64), dict(output_type="i64"), opset="opset3",
                    onnx=("Shape", {}, None))
    as_i32 = c.layer("Convert", [shape], shape.value.astype(np.int32), dict(destination_type="i32"),
                     onnx=("Cast", dict(to=TensorProto.INT32), None))
    head = c.layer("StridedSlice", [as_i32, c.const(np.array([0], np.int64)), c.const(np.array([2], np.int64)),
                                    c.const(np.array([1], np.int64))], as_i32.value[0:2],
                   dict(begin_mask="0", end_mask="0", new_axis_mask="0", shrink_axis_mask="0", ellipsis_mask="0"),
                   onnx=("Slice", {}, None))
    c.nodes[-1] = helper.make_node("Slice", [as_i32.onnx, c.onnx_const([0]), c.onnx_const([2]), c.onnx_const([0]),
                                             c.onnx_const([1])], [head.onnx])
    back = c.layer("Convert", [head], head.value.astype(np.int64), dict(destination_type="i64"),
                   onnx=("Cast", dict(to=TensorProto.INT64), None))
    target = c.layer("Concat", [back, c.const(np.array([-1], np.int64))], np.array([1, 4, -1], np.int64),
                     dict(axis="0"), onnx=("Concat", dict(axis=0), None))
    out = c.layer("Reshape", [x, target], x.value.reshape(1, 4, 15), dict(special_zero="false"),
                  onnx=("Reshape", {}, None), name="reshaped")
    c.result(out)
    return c


def case_reshape():
    c = Case("reshape")
    x = c.param("data", (2, 3, 4))
    a = c.layer("Reshape", [x, c.const(np.array([0, -1], np.int64))], x.value.reshape(2, 12),
                dict(special_zero="True"), onnx=("Reshape", {}, None), name="copy_and_open")
    c.result(a)
    b = c.layer("Reshape", [x, c.const(np.array([4, 3, 2], np.int64))], x.value.reshape(4, 3, 2),
                dict(special_zero="False"), onnx=("Reshape", {}, None), name="plain")
    c.result(b)
    return c


def case_strided_slice():
    c = Case("strided_slice")
    x = c.param("data", (2, 5, 6))
    k = lambda v: c.const(np.array(v, np.int64))
    # Axis 0 whole (begin and end masked), axis 1 backwards from the end, axis 2 every second from 1.
    v = x.value[:, -1:0:-2, 1::2]
    s = c.layer("StridedSlice", [x, k([0, -1, 1]), k([0, 0, 0]), k([1, -2, 2])], v,
                dict(begin_mask="1,0,0", end_mask="1,0,1", new_axis_mask="0,0,0", shrink_axis_mask="0,0,0",
                     ellipsis_mask="0,0,0"), name="picked", onnx=("Slice", {}, None))
    c.nodes[-1] = helper.make_node("Slice", [x.onnx, c.onnx_const([0, -1, 1]), c.onnx_const([2, 0, 6]),
                                             c.onnx_const([0, 1, 2]), c.onnx_const([1, -2, 2])], ["picked"])
    c.result(s)
    # A new axis in front, the middle axis shrunk to its index 2.
    v2 = x.value[None, :, 2, :]
    s2 = c.layer("StridedSlice", [x, k([0, 0, 2]), k([0, 0, 3]), k([1, 1, 1])], v2,
                 dict(begin_mask="0,1,0", end_mask="0,1,0", new_axis_mask="1,0,0", shrink_axis_mask="0,0,1",
                      ellipsis_mask="0,0,0"), name="shrunk")
    c.nodes.append(helper.make_node("Slice", [x.onnx, c.onnx_const([2]), c.onnx_const([3]), c.onnx_const([1])],
                                    ["shrunk_slice"]))
    c.nodes.append(helper.make_node("Reshape", ["shrunk_slice", c.onnx_const([1, 2, 6])], ["shrunk"]))
    c.result(s2)
    return c


def case_transpose():
    c = Case("transpose", 11)
    x = c.param("data", (1, 2, 3, 4))
    t = c.layer("Transpose", [x, c.const(np.array([0, 2, 3, 1], np.int64))], x.value.transpose(0, 2, 3, 1),
                onnx=("Transpose", dict(perm=[0, 2, 3, 1]), [x.onnx]), name="channels_last")
    c.result(t)
    r = c.layer("Transpose", [x, c.const(np.zeros((0,), np.int64))], x.value.transpose(),
                onnx=("Transpose", {}, [x.onnx]), name="reversed")
    c.result(r)
    return c


def case_squeeze_unsqueeze():
    c = Case("squeeze_unsqueeze")
    x = c.param("data", (1, 3, 1, 2))
    u = c.layer("Unsqueeze", [x, c.const(np.array([-1, 1], np.int64))], x.value.reshape(1, 1, 3, 1, 2, 1),
                onnx=("Unsqueeze", {}, [x.onnx, c.onnx_const([-1, 1])]), name="unsqueezed")
    c.result(u)
    s = c.layer("Squeeze", [x, c.const(np.array([0], np.int64))], x.value.reshape(3, 1, 2),
                onnx=("Squeeze", {}, [x.onnx, c.onnx_const([0])]), name="squeezed")
    c.result(s)
    a = c.layer("Squeeze", [x], x.value.reshape(3, 2), onnx=("Squeeze", {}, None), name="squeezed_all")
    c.result(a)
    return c


def case_matmul():
    c = Case("matmul")
    x = c.param("data", (1, 6))
    w = (rng.standard_normal((3, 6)) * 0.5).astype(np.float32)
    wc = c.const(w)
    m = c.layer("MatMul", [x, wc], x.value @ w.T, dict(transpose_a="False", transpose_b="True"),
                onnx=("MatMul", {}, [x.onnx, c.onnx_const(w.T, np.float32)]), name="fully_connected")
    c.result(m)
    a = c.param("a", (2, 4, 3))
    b = c.param("b", (1, 4, 5))
    t = c.layer("MatMul", [a, b], np.matmul(a.value.transpose(0, 2, 1), b.value),
                dict(transpose_a="true", transpose_b="false"), name="batched")
    c.nodes.append(helper.make_node("Transpose", [a.onnx], ["a_t"], perm=[0, 2, 1]))
    c.nodes.append(helper.make_node("MatMul", ["a_t", b.onnx], ["batched"]))
    c.result(t)
    return c


def prior_boxes(layer_h, layer_w, image_h, image_w, widths, heights, step_w, step_h, offset, variances, clip):
    out = np.zeros((2, layer_h * layer_w * len(widths) * 4), np.float32)
    for h in range(layer_h):
        for w in range(layer_w):
            cx, cy = (w + offset) * step_w, (h + offset) * step_h
            for s, (bw, bh) in enumerate(zip(widths, heights)):
                box = np.array([(cx - bw / 2) / image_w, (cy - bh / 2) / image_h, (cx + bw / 2) / image_w,
                                (cy + bh / 2) / image_h])
                if clip:
                    box = np.clip(box, 0, 1)
                at = ((h * layer_w + w) * len(widths) + s) * 4
                out[0, at:at + 4] = box
                out[1, at:at + 4] = variances
    return out


def case_prior_box_clustered():
    """The prior boxes of a 3 x 4 feature map over a 60 x 64 image, from shapes alone (no ONNX twin)."""
    c = Case("prior_box_clustered", 10, with_onnx=False)
    feature = c.param("features", (1, 2, 3, 4))
    image = c.param("image", (1, 3, 60, 64))
    k = lambda v: c.const(np.array(v, np.int64))
    ssd = dict(begin_mask="0", end_mask="1", new_axis_mask="0", shrink_axis_mask="0", ellipsis_mask="0")
    fs = c.layer("ShapeOf", [feature], np.array([1, 2, 3, 4], np.int64))
    fhw = c.layer("StridedSlice", [fs, k([2]), k([4]), k([1])], np.array([3, 4], np.int64), ssd)
    ims = c.layer("ShapeOf", [image], np.array([1, 3, 60, 64], np.int64))
    ihw = c.layer("StridedSlice", [ims, k([2]), k([4]), k([1])], np.array([60, 64], np.int64), ssd)
    widths, heights = [10.0, 30.5], [20.0, 12.25]
    boxes = prior_boxes(3, 4, 60, 64, widths, heights, 16.0, 16.0, 0.5, [0.1, 0.1, 0.2, 0.2], clip=False)
    pb = c.layer("PriorBoxClustered", [fhw, ihw], boxes,
                 dict(clip="0", flip="1", width=ints(widths), height=ints(heights), offset="0.5", step="16.0",
                      variance="0.1,0.1,0.2,0.2"))
    out = c.layer("Unsqueeze", [pb, k([0])], boxes[None], name="priors")
    c.result(out)
    # Without a step the image is divided evenly among the map's cells: 16 across, 20 down here.
    clipped = prior_boxes(3, 4, 60, 64, widths, heights, 16.0, 20.0, 0.5, [0.1] * 4, clip=True)
    pb2 = c.layer("PriorBoxClustered", [fhw, ihw], clipped,
                  dict(clip="true", width=ints(widths), height=ints(heights), offset="0.5", step_w="0", step_h="0",
                       variance="0.1"), name="clipped_priors")
    c.result(pb2)
    return c


def decode_center_size(priors, variances, deltas):
    pw, ph = priors[:, 2] - priors[:, 0], priors[:, 3] - priors[:, 1]
    pcx, pcy = (priors[:, 0] + priors[:, 2]) / 2, (priors[:, 1] + priors[:, 3]) / 2
    cx = variances[:, 0] * deltas[:, 0] * pw + pcx
    cy = variances[:, 1] * deltas[:, 1] * ph + pcy
    w = np.exp(variances[:, 2] * deltas[:, 2]) * pw
    h = np.exp(variances[:, 3] * deltas[:, 3]) * ph
    return np.stack([cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2], 1)


def iou(a, b):
    ix = max(0.0, min(a[2], b[2]) - max(a[0], b[0]))
    iy = max(0.0, min(a[3], b[3]) - max(a[1], b[1]))
    inter = ix * iy
    area = lambda r: max(0.0, r[2] - r[0]) * max(0.0, r[3] - r[1])
    return inter / (area(a) + area(b) - inter) if inter > 0 else 0.0


def detection_output(loc, conf, priors, classes, background, top_k, keep_top_k, nms, threshold):
    p = priors.shape[2] // 4
    boxes = decode_center_size(priors[0, 0].reshape(p, 4), priors[0, 1].reshape(p, 4), loc[0].reshape(p, 4))
    scores = conf[0].reshape(p, classes)
    kept = {}
    for cl in range(classes):
        if cl == background:
            continue
        order = sorted([i for i in range(p) if scores[i, cl] > threshold], key=lambda i: -scores[i, cl])[:top_k]
        chosen = []
        for i in order:
            if all(iou(boxes[i], boxes[j]) <= nms for j in chosen):
                chosen.append(i)
        kept[cl] = chosen
    ranked = sorted([(scores[i, cl], cl, i) for cl, lst in kept.items() for i in lst], key=lambda r: -r[0])
    if len(ranked) > keep_top_k:
        ranked = ranked[:keep_top_k]
        kept = {}
        for s, cl, i in ranked:
            kept.setdefault(cl, []).append(i)
    rows = np.zeros((1, 1, keep_top_k, 7), np.float32)
    n = 0
    for cl in sorted(kept):
        for i in kept[cl]:
            rows[0, 0, n] = [0, cl, scores[i, cl], *boxes[i]]
            n += 1
    if n < keep_top_k:
        rows[0, 0, n, 0] = -1
    return rows


def case_detection_output(opset):
    """Eight priors, three classes (0 is background); overlapping boxes so suppression has work to do."""
    c = Case("detection_output_%s" % opset, 10 if opset == "opset1" else 11, with_onnx=False)
    p, classes = 8, 3
    centers = np.array([[0.3, 0.3], [0.32, 0.31], [0.7, 0.6], [0.71, 0.62], [0.5, 0.5], [0.2, 0.8], [0.8, 0.2],
                        [0.31, 0.29]])
    sizes = np.array([[0.2, 0.3], [0.2, 0.3], [0.25, 0.2], [0.24, 0.2], [0.5, 0.5], [0.1, 0.1], [0.15, 0.1],
                      [0.22, 0.28]])
    prior = np.concatenate([centers - sizes / 2, centers + sizes / 2], 1).astype(np.float32)
    variance = np.tile(np.array([0.1, 0.1, 0.2, 0.2], np.float32), (p, 1))
    priors = np.stack([prior.reshape(-1), variance.reshape(-1)])[None].astype(np.float32)
    loc = c.param("box_offsets", (1, p * 4), low=-0.5, high=0.5)
    logits = rng.uniform(-2, 2, (p, classes))
    logits[[0, 1, 7], 1] += 3  # three overlapping faces of class 1, one wins
    logits[[2, 3], 2] += 3
    conf_values = softmax(logits, 1).astype(np.float32).reshape(1, -1)
    conf = c.param("scores", (1, p * classes))
    conf.value[:] = conf_values
    c.inputs[-1] = ("scores", conf.value)
    pr = c.const(priors)
    top_k, keep_top_k, nms, threshold = 6, 5, 0.45, 0.05
    rows = detection_output(loc.value, conf.value, priors, classes, 0, top_k, keep_top_k, nms, threshold)
    data = dict(background_label_id="0", code_type="caffe.PriorBoxParameter.CENTER_SIZE",
                confidence_threshold=str(threshold), keep_top_k=str(keep_top_k), nms_threshold=str(nms),
                normalized="1" if opset == "opset1" else "true", share_location="1", top_k=str(top_k),
                variance_encoded_in_target="0", input_height="1", input_width="1")
    if opset == "opset1":
        data["num_classes"] = str(classes)
    else:
        data.update(clip_after_nms="false", clip_before_nms="false", decrease_label_id="false", objectness_score="0")
    out = c.layer("DetectionOutput", [loc, conf, pr], rows, data, opset=opset, name="detection_out")
    c.result(out)
    return c


def main():
    os.makedirs(OUT, exist_ok=True)
    manifest = []
    cases = [case_convolution(10), case_convolution(11), case_group_convolution(), case_arithmetic(),
             case_activations(), case_max_pool(), case_softmax(), case_concat(), case_shape_arithmetic(),
             case_reshape(), case_strided_slice(), case_transpose(), case_squeeze_unsqueeze(), case_matmul(),
             case_prior_box_clustered(), case_detection_output("opset1"), case_detection_output("opset8")]
    for c in cases:
        c.write(manifest)
    with open(os.path.join(OUT, "manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")


main()
