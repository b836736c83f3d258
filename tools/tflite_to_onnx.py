#!/usr/bin/python3
"""Converts the float .tflite landmark models (fp16 weights, optional sparse weights) to ONNX.

Usage: tflite_to_onnx.py [--clip-attributes] [--without OUTPUT]... model.tflite model.onnx

The .tflite flatbuffer is read table by table through field slots, so no schema file is needed.
Activations are kept NCHW inside the ONNX graph; 4-D graph outputs are transposed back to NHWC so
that every output keeps the .tflite file's layout and name. --clip-attributes writes RELU6 as a Clip
with min/max attributes, the only form OpenCV's importer reads (ONNX Runtime wants inputs).
--without leaves out a graph output and every operator that only it needs: the runtimes run every
operator of a graph on each run, whichever outputs the caller reads.
"""
import argparse
import os
import struct
import sys

import numpy as np
import onnx
from onnx import helper, numpy_helper, TensorProto


class ConversionError(Exception):
    pass


# ---------------------------------------------------------------- flatbuffer reading by slot

class Table:
    def __init__(self, buf, pos):
        self.buf = buf
        self.pos = pos
        vtable = pos - struct.unpack_from("<i", buf, pos)[0]
        self.vtable = vtable
        self.vsize = struct.unpack_from("<H", buf, vtable)[0]

    def _field(self, slot):
        entry = 4 + 2 * slot
        if entry >= self.vsize:
            return 0
        return struct.unpack_from("<H", self.buf, self.vtable + entry)[0]

    def scalar(self, slot, fmt, default=0):
        off = self._field(slot)
        if off == 0:
            return default
        return struct.unpack_from("<" + fmt, self.buf, self.pos + off)[0]

    def _indirect(self, slot):
        off = self._field(slot)
        if off == 0:
            return None
        at = self.pos + off
        return at + struct.unpack_from("<I", self.buf, at)[0]

    def table(self, slot):
        at = self._indirect(slot)
        return None if at is None else Table(self.buf, at)

    def string(self, slot):
        at = self._indirect(slot)
        if at is None:
            return ""
        n = struct.unpack_from("<I", self.buf, at)[0]
        return bytes(self.buf[at + 4:at + 4 + n]).decode("utf-8")

    def vector(self, slot, dtype):
        at = self._indirect(slot)
        if at is None:
            return None
        n = struct.unpack_from("<I", self.buf, at)[0]
        return np.frombuffer(self.buf, dtype=dtype, count=n, offset=at + 4).copy()

    def tables(self, slot):
        at = self._indirect(slot)
        if at is None:
            return []
        n = struct.unpack_from("<I", self.buf, at)[0]
        out = []
        for i in range(n):
            elem = at + 4 + 4 * i
            out.append(Table(self.buf, elem + struct.unpack_from("<I", self.buf, elem)[0]))
        return out


# ---------------------------------------------------------------- the .tflite model

FLOAT32, FLOAT16, INT32 = 0, 1, 2
DTYPES = {FLOAT32: np.float32, FLOAT16: np.float16, INT32: np.int32, 3: np.uint8, 4: np.int64, 9: np.int8}

OPS = {0: "ADD", 2: "CONCATENATION", 3: "CONV_2D", 4: "DEPTHWISE_CONV_2D", 5: "DEPTH_TO_SPACE",
       6: "DEQUANTIZE", 9: "FULLY_CONNECTED", 14: "LOGISTIC", 17: "MAX_POOL_2D", 22: "RESHAPE",
       23: "RESIZE_BILINEAR", 34: "PAD", 40: "MEAN", 54: "PRELU", 124: "DENSIFY"}


class Tensor:
    def __init__(self, t):
        shape = t.vector(0, "<i4")
        self.shape = [] if shape is None else [int(v) for v in shape]
        self.type = t.scalar(1, "b")
        self.buffer = t.scalar(2, "I")
        self.name = t.string(3)
        self.sparsity = t.table(6)


class Operator:
    def __init__(self, o, codes):
        index = o.scalar(0, "I")
        if index >= len(codes):
            raise ConversionError("operator code index %d out of range" % index)
        self.code = codes[index]
        self.inputs = [int(v) for v in o.vector(1, "<i4")]
        self.outputs = [int(v) for v in o.vector(2, "<i4")]
        self.options = o.table(4)

    def opt(self, slot, fmt, default=0):
        return default if self.options is None else self.options.scalar(slot, fmt, default)


def read_tflite(path):
    with open(path, "rb") as f:
        buf = f.read()
    if len(buf) < 8 or buf[4:8] != b"TFL3":
        raise ConversionError("%s is not a .tflite model (no TFL3 identifier)" % path)
    model = Table(buf, struct.unpack_from("<I", buf, 0)[0])
    codes = []
    for c in model.tables(1):
        codes.append(max(c.scalar(0, "b"), c.scalar(3, "i")))
    subgraphs = model.tables(2)
    if len(subgraphs) != 1:
        raise ConversionError("%s: expected one subgraph, found %d" % (path, len(subgraphs)))
    sg = subgraphs[0]
    tensors = [Tensor(t) for t in sg.tables(0)]
    inputs = [int(v) for v in sg.vector(1, "<i4")]
    outputs = [int(v) for v in sg.vector(2, "<i4")]
    operators = [Operator(o, codes) for o in sg.tables(3)]
    buffers = []
    for b in model.tables(4):
        data = b.vector(0, "u1")
        buffers.append(b"" if data is None else data.tobytes())
    return tensors, inputs, outputs, operators, buffers


def sparse_index_vector(table, type_slot):
    kind = table.scalar(type_slot, "B")
    value = table.table(type_slot + 1)
    dtype = {1: "<i4", 2: "<u2", 3: "u1"}.get(kind)
    if dtype is None or value is None:
        raise ConversionError("unsupported sparse index vector type %d" % kind)
    return value.vector(0, dtype).astype(np.int64)


def densify(values, shape, sparsity):
    """Dense array from values stored with per-dimension DENSE / SPARSE_CSR metadata."""
    order = sparsity.vector(0, "<i4")
    if sparsity.vector(1, "<i4") is not None:
        raise ConversionError("block-sparse weights are not supported")
    if order is not None and list(order) != list(range(len(shape))):
        raise ConversionError("sparse traversal order %s is not supported" % list(order))
    dims = sparsity.tables(2)
    out = np.zeros(int(np.prod(shape)), dtype=values.dtype)
    taken = 0

    def walk(level, flat):
        nonlocal taken
        meta = dims[level]
        last = level == len(dims) - 1
        if meta.scalar(0, "b") == 0:
            for i in range(meta.scalar(1, "i")):
                pos = flat * shape[level] + i
                if last:
                    out[pos] = values[taken]
                    taken += 1
                else:
                    walk(level + 1, pos)
        else:
            segments = sparse_index_vector(meta, 2)
            indices = sparse_index_vector(meta, 4)
            for j in range(segments[flat], segments[flat + 1]):
                pos = flat * shape[level] + indices[j]
                if last:
                    out[pos] = values[taken]
                    taken += 1
                else:
                    walk(level + 1, pos)

    walk(0, 0)
    if taken != len(values):
        raise ConversionError("sparse tensor: %d values stored, %d placed" % (len(values), taken))
    return out.reshape(shape)


# ---------------------------------------------------------------- conversion

NHWC_TO_NCHW_AXIS = {0: 0, 1: 2, 2: 3, 3: 1}


def same_pads(size, kernel, stride, dilation):
    out = -(-size // stride)
    total = max((out - 1) * stride + (kernel - 1) * dilation + 1 - size, 0)
    return total // 2, total - total // 2


class Converter:
    def __init__(self, path, clip_attributes, without=()):
        self.path = path
        self.clip_attributes = clip_attributes
        self.without = set(without)
        self.tensors, self.inputs, self.outputs, self.operators, self.buffers = read_tflite(path)
        self.nodes = []
        self.initializers = []
        self.consts = {}      # tensor index -> numpy value (after folding)
        self.counter = 0

    def fresh(self, base):
        self.counter += 1
        return "%s__%d" % (base, self.counter)

    def const_name(self, array, base):
        name = self.fresh(base)
        self.initializers.append(numpy_helper.from_array(np.ascontiguousarray(array), name))
        return name

    def raw_const(self, index):
        t = self.tensors[index]
        if t.buffer == 0 or t.buffer >= len(self.buffers) or not self.buffers[t.buffer]:
            return None
        dtype = DTYPES.get(t.type)
        if dtype is None:
            raise ConversionError("tensor %s has unsupported type %d" % (t.name, t.type))
        values = np.frombuffer(self.buffers[t.buffer], dtype=dtype).copy()
        if t.sparsity is not None:
            return densify(values, t.shape, t.sparsity)
        expected = int(np.prod(t.shape)) if t.shape else 1
        if values.size != expected:
            raise ConversionError("tensor %s holds %d values for shape %s" % (t.name, values.size, t.shape))
        return values.reshape(t.shape)

    def const(self, index):
        if index in self.consts:
            return self.consts[index]
        value = self.raw_const(index)
        if value is None:
            raise ConversionError("tensor %s is expected to be constant" % self.tensors[index].name)
        self.consts[index] = value
        return value

    def is_const(self, index):
        return index in self.consts or self.raw_const(index) is not None

    def name(self, index):
        return "t%d_%s" % (index, self.tensors[index].name)

    def node(self, op, inputs, outputs, **attrs):
        self.nodes.append(helper.make_node(op, inputs, outputs, name=self.fresh(op), **attrs))

    def activation(self, fused, out_name):
        """Emits the op body into a temporary name when an activation follows; returns that name."""
        if fused == 0:
            return out_name
        if fused not in (1, 3):
            raise ConversionError("fused activation %d is not supported" % fused)
        return self.fresh(out_name + "_pre")

    def finish_activation(self, fused, pre, out_name):
        if fused == 1:
            self.node("Relu", [pre], [out_name])
        elif fused == 3:
            if self.clip_attributes:
                self.node("Clip", [pre], [out_name], min=0.0, max=6.0)
            else:
                lo = self.const_name(np.array(0.0, np.float32), "clip_min")
                hi = self.const_name(np.array(6.0, np.float32), "clip_max")
                self.node("Clip", [pre, lo, hi], [out_name])

    def conv(self, op, depthwise):
        x, w, b = op.inputs[0], op.inputs[1], op.inputs[2] if len(op.inputs) > 2 else -1
        weights = self.const(w).astype(np.float32)
        in_shape = self.tensors[x].shape
        if depthwise:
            padding, sw, sh = op.opt(0, "b"), op.opt(1, "i"), op.opt(2, "i")
            multiplier, fused = op.opt(3, "i", 1), op.opt(4, "b")
            dw, dh = op.opt(5, "i", 1), op.opt(6, "i", 1)
            if multiplier != 1:
                raise ConversionError("depth multiplier %d is not supported" % multiplier)
            kh, kw, channels = weights.shape[1], weights.shape[2], weights.shape[3]
            weights = weights.transpose(3, 0, 1, 2)
            group = channels
        else:
            padding, sw, sh, fused = op.opt(0, "b"), op.opt(1, "i"), op.opt(2, "i"), op.opt(3, "b")
            dw, dh = op.opt(4, "i", 1), op.opt(5, "i", 1)
            kh, kw = weights.shape[1], weights.shape[2]
            weights = weights.transpose(0, 3, 1, 2)
            group = 1
        if padding == 0:
            top, bottom = same_pads(in_shape[1], kh, sh, dh)
            left, right = same_pads(in_shape[2], kw, sw, dw)
        else:
            top = bottom = left = right = 0
        inputs = [self.name(x), self.const_name(weights, "w")]
        if b >= 0:
            inputs.append(self.const_name(self.const(b).astype(np.float32), "b"))
        out = self.name(op.outputs[0])
        pre = self.activation(fused, out)
        self.node("Conv", inputs, [pre], kernel_shape=[kh, kw], strides=[sh, sw], dilations=[dh, dw],
                  pads=[top, left, bottom, right], group=group)
        self.finish_activation(fused, pre, out)

    def to_nhwc(self, index):
        name = self.fresh(self.name(index) + "_nhwc")
        self.node("Transpose", [self.name(index)], [name], perm=[0, 2, 3, 1])
        return name

    def convert_op(self, op):
        kind = OPS.get(op.code)
        if kind is None:
            raise ConversionError("operator code %d is not supported" % op.code)
        ins, out_index = op.inputs, op.outputs[0]
        out = self.name(out_index)
        if kind in ("DEQUANTIZE", "DENSIFY"):
            if not self.is_const(ins[0]):
                raise ConversionError("%s of a non-constant tensor is not supported" % kind)
            value = self.const(ins[0])
            self.consts[out_index] = value.astype(np.float32) if kind == "DEQUANTIZE" else value
        elif kind == "CONV_2D":
            self.conv(op, False)
        elif kind == "DEPTHWISE_CONV_2D":
            self.conv(op, True)
        elif kind == "ADD":
            fused = op.opt(0, "b")
            pre = self.activation(fused, out)
            self.node("Add", [self.operand(ins[0]), self.operand(ins[1])], [pre])
            self.finish_activation(fused, pre, out)
        elif kind == "CONCATENATION":
            axis, fused = op.opt(0, "i"), op.opt(1, "b")
            rank = len(self.tensors[out_index].shape)
            axis = axis % rank
            if rank == 4:
                axis = NHWC_TO_NCHW_AXIS[axis]
            pre = self.activation(fused, out)
            self.node("Concat", [self.operand(i) for i in ins], [pre], axis=axis)
            self.finish_activation(fused, pre, out)
        elif kind == "DEPTH_TO_SPACE":
            self.node("DepthToSpace", [self.name(ins[0])], [out], blocksize=op.opt(0, "i"), mode="DCR")
        elif kind == "FULLY_CONNECTED":
            fused, keep = op.opt(0, "b"), op.opt(2, "b")
            if keep:
                raise ConversionError("FULLY_CONNECTED with keep_num_dims is not supported")
            weights = self.const(ins[1]).astype(np.float32)
            src = self.name(ins[0])
            in_shape = self.tensors[ins[0]].shape
            if len(in_shape) != 2:
                if len(in_shape) == 4:
                    src = self.to_nhwc(ins[0])
                flat = self.fresh(src + "_flat")
                shape = self.const_name(np.array([-1, weights.shape[1]], np.int64), "shape")
                self.node("Reshape", [src, shape], [flat])
                src = flat
            inputs = [src, self.const_name(weights, "w")]
            if len(ins) > 2 and ins[2] >= 0:
                inputs.append(self.const_name(self.const(ins[2]).astype(np.float32), "b"))
            pre = self.activation(fused, out)
            self.node("Gemm", inputs, [pre], transB=1)
            self.finish_activation(fused, pre, out)
        elif kind == "LOGISTIC":
            self.node("Sigmoid", [self.name(ins[0])], [out])
        elif kind == "MAX_POOL_2D":
            padding, sw, sh = op.opt(0, "b"), op.opt(1, "i"), op.opt(2, "i")
            fw, fh, fused = op.opt(3, "i"), op.opt(4, "i"), op.opt(5, "b")
            in_shape = self.tensors[ins[0]].shape
            if padding == 0:
                top, bottom = same_pads(in_shape[1], fh, sh, 1)
                left, right = same_pads(in_shape[2], fw, sw, 1)
            else:
                top = bottom = left = right = 0
            pre = self.activation(fused, out)
            self.node("MaxPool", [self.name(ins[0])], [pre], kernel_shape=[fh, fw], strides=[sh, sw],
                      pads=[top, left, bottom, right])
            self.finish_activation(fused, pre, out)
        elif kind == "RESHAPE":
            src = self.name(ins[0])
            if len(self.tensors[ins[0]].shape) == 4:
                src = self.to_nhwc(ins[0])
            target = self.tensors[out_index].shape
            shape = self.const_name(np.array(target, np.int64), "shape")
            if len(target) == 4:
                nhwc = self.fresh(out + "_nhwc")
                self.node("Reshape", [src, shape], [nhwc])
                self.node("Transpose", [nhwc], [out], perm=[0, 3, 1, 2])
            else:
                self.node("Reshape", [src, shape], [out])
        elif kind == "RESIZE_BILINEAR":
            align, half = op.opt(2, "B"), op.opt(3, "B")
            if align:
                mode = "align_corners"
            elif half:
                mode = "half_pixel"
            else:
                mode = "asymmetric"
            n, h, w, c = self.tensors[out_index].shape
            roi = self.const_name(np.zeros(0, np.float32), "roi")
            scales = self.const_name(np.zeros(0, np.float32), "scales")
            sizes = self.const_name(np.array([n, c, h, w], np.int64), "sizes")
            self.node("Resize", [self.name(ins[0]), roi, scales, sizes], [out], mode="linear",
                      coordinate_transformation_mode=mode)
        elif kind == "PAD":
            p = self.const(ins[1]).astype(np.int64)
            if p.shape != (4, 2):
                raise ConversionError("PAD of rank %d is not supported" % p.shape[0])
            pads = [p[0, 0], p[3, 0], p[1, 0], p[2, 0], p[0, 1], p[3, 1], p[1, 1], p[2, 1]]
            pads = self.const_name(np.array(pads, np.int64), "pads")
            self.node("Pad", [self.name(ins[0]), pads], [out], mode="constant")
        elif kind == "MEAN":
            axes = [int(a) % 4 for a in self.const(ins[1]).reshape(-1)]
            keep = op.opt(0, "B")
            if len(self.tensors[ins[0]].shape) != 4:
                raise ConversionError("MEAN over a tensor of rank other than 4 is not supported")
            if keep:
                raise ConversionError("MEAN with keep_dims is not supported")
            nchw = sorted(NHWC_TO_NCHW_AXIS[a] for a in axes)
            if nchw != [2, 3]:
                raise ConversionError("MEAN over axes %s is not supported" % axes)
            self.node("ReduceMean", [self.name(ins[0])], [out], axes=nchw, keepdims=0)
        elif kind == "PRELU":
            alpha = self.const(ins[1]).astype(np.float32)
            if alpha.ndim == 3:
                alpha = alpha.transpose(2, 0, 1)
            elif alpha.ndim == 1:
                alpha = alpha.reshape(-1, 1, 1)
            # Written as (1 - alpha) * Relu(x) + alpha * x: ONNX Runtime keeps these operators in its
            # blocked channel layout, but leaves it and comes back around every PRelu, which made the
            # PRelu layers a third of the palm detector's time.
            x = self.name(ins[0])
            relu, kept, leak = self.fresh(out + "_relu"), self.fresh(out + "_kept"), self.fresh(out + "_leak")
            self.node("Relu", [x], [relu])
            self.node("Mul", [relu, self.const_name(1 - alpha, "keep")], [kept])
            self.node("Mul", [x, self.const_name(alpha, "slope")], [leak])
            self.node("Add", [kept, leak], [out])

    def needed_by(self, outputs):
        """The nodes (in their order) and initializers that the named outputs depend on."""
        producer = {out: n for n in self.nodes for out in n.output}
        needed, pending = set(), list(outputs)
        while pending:
            node = producer.get(pending.pop())
            if node is not None and node.name not in needed:
                needed.add(node.name)
                pending.extend(node.input)
        nodes = [n for n in self.nodes if n.name in needed]
        used = {i for n in nodes for i in n.input}
        return nodes, [t for t in self.initializers if t.name in used]

    def operand(self, index):
        """An operator input that may be a folded constant (in NCHW when 4-D)."""
        if index in self.consts or (self.tensors[index].buffer and self.is_const(index)):
            value = self.const(index).astype(np.float32)
            if value.ndim == 4:
                value = value.transpose(0, 3, 1, 2)
            return self.const_name(value, "c")
        return self.name(index)

    def convert(self):
        graph_inputs = []
        for i in self.inputs:
            t = self.tensors[i]
            if t.type != FLOAT32:
                raise ConversionError("input %s is not float32" % t.name)
            shape = [t.shape[0], t.shape[3], t.shape[1], t.shape[2]] if len(t.shape) == 4 else t.shape
            graph_inputs.append(helper.make_tensor_value_info(t.name, TensorProto.FLOAT, shape))
            self.node("Identity", [t.name], [self.name(i)])
        for op in self.operators:
            self.convert_op(op)
        names = [self.tensors[i].name for i in self.outputs]
        unknown = sorted(self.without - set(names))
        if unknown:
            raise ConversionError("no output named %s (outputs: %s)" % (", ".join(unknown), ", ".join(names)))
        graph_outputs = []
        for i in self.outputs:
            t = self.tensors[i]
            if t.name in self.without:
                continue
            if len(t.shape) == 4:
                self.node("Transpose", [self.name(i)], [t.name], perm=[0, 2, 3, 1])
            else:
                self.node("Identity", [self.name(i)], [t.name])
            graph_outputs.append(helper.make_tensor_value_info(t.name, TensorProto.FLOAT, t.shape))
        if not graph_outputs:
            raise ConversionError("no output left")
        nodes, initializers = self.needed_by([o.name for o in graph_outputs])
        graph = helper.make_graph(nodes, "converted", graph_inputs, graph_outputs, initializers)
        model = helper.make_model(graph, producer_name="tflite_to_onnx",
                                  opset_imports=[helper.make_opsetid("", 11)])
        model.ir_version = 7
        if not self.clip_attributes:
            onnx.checker.check_model(model)
        return model


def parse_args(argv):
    """The command line; argparse shows the usage line and exits with status 2 on one it cannot read."""
    parser = argparse.ArgumentParser(prog="tflite_to_onnx.py", usage=__doc__.strip().splitlines()[2][len("Usage: "):])
    parser.add_argument("--clip-attributes", action="store_true")
    parser.add_argument("--without", action="append", default=[], metavar="OUTPUT")
    parser.add_argument("src")
    parser.add_argument("dst")
    return parser.parse_args(argv)


def main(argv):
    args = parse_args(argv)
    src, dst, clip_attributes, without = args.src, args.dst, args.clip_attributes, args.without
    try:
        model = Converter(src, clip_attributes, without).convert()
    except (ConversionError, OSError, struct.error, IndexError, ValueError, onnx.checker.ValidationError) as e:
        print("tflite_to_onnx: %s: %s" % (src, e), file=sys.stderr)
        return 1
    tmp = dst + ".tmp"
    onnx.save(model, tmp)
    os.replace(tmp, dst)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
