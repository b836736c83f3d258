#!/usr/bin/python3
"""Writes a tiny .tflite model using every operator the converter handles, plus the expected outputs
computed here directly in NHWC with numpy (not through ONNX), for the converter test.

Usage: tiny_tflite.py OUTDIR
Writes OUTDIR/tiny.tflite, OUTDIR/input.bin (float32, NCHW [1,2,6,6]), OUTDIR/<name>.bin for each
graph output (float32, the .tflite layout) and OUTDIR/manifest.txt ("name d0 d1 ..." per output).
"""
import os
import sys

import flatbuffers
import numpy as np

rng = np.random.default_rng(7)

# ---------------------------------------------------------------- reference operators (NHWC)


def same_pads(size, k, s):
    out = -(-size // s)
    total = max((out - 1) * s + k - size, 0)
    return total // 2, total - total // 2


def conv(x, w, b, stride, same, depthwise=False):
    n, h, wd, c = x.shape
    kh, kw = w.shape[1], w.shape[2]
    if same:
        (t, bo), (l, r) = same_pads(h, kh, stride), same_pads(wd, kw, stride)
    else:
        t = bo = l = r = 0
    xp = np.pad(x, ((0, 0), (t, bo), (l, r), (0, 0)))
    oh, ow = (xp.shape[1] - kh) // stride + 1, (xp.shape[2] - kw) // stride + 1
    out_c = c if depthwise else w.shape[0]
    y = np.zeros((n, oh, ow, out_c), np.float64)
    for i in range(oh):
        for j in range(ow):
            patch = xp[:, i * stride:i * stride + kh, j * stride:j * stride + kw, :]
            if depthwise:
                y[:, i, j, :] = (patch * w[0]).sum(axis=(1, 2))
            else:
                y[:, i, j, :] = np.einsum("nhwc,ohwc->no", patch, w)
    return y + b


def maxpool_same(x, k, s):
    (t, bo), (l, r) = same_pads(x.shape[1], k, s), same_pads(x.shape[2], k, s)
    xp = np.pad(x, ((0, 0), (t, bo), (l, r), (0, 0)), constant_values=-np.inf)
    oh, ow = (xp.shape[1] - k) // s + 1, (xp.shape[2] - k) // s + 1
    y = np.zeros((x.shape[0], oh, ow, x.shape[3]))
    for i in range(oh):
        for j in range(ow):
            y[:, i, j, :] = xp[:, i * s:i * s + k, j * s:j * s + k, :].max(axis=(1, 2))
    return y


def resize_half_pixel(x, oh, ow):
    n, h, w, c = x.shape
    y = np.zeros((n, oh, ow, c))
    for i in range(oh):
        fy = (i + 0.5) * h / oh - 0.5
        y0, y1, ly = max(int(np.floor(fy)), 0), min(int(np.ceil(fy)), h - 1), fy - np.floor(fy)
        for j in range(ow):
            fx = (j + 0.5) * w / ow - 0.5
            x0, x1, lx = max(int(np.floor(fx)), 0), min(int(np.ceil(fx)), w - 1), fx - np.floor(fx)
            top = x[:, y0, x0] * (1 - lx) + x[:, y0, x1] * lx
            bottom = x[:, y1, x0] * (1 - lx) + x[:, y1, x1] * lx
            y[:, i, j] = top * (1 - ly) + bottom * ly
    return y


def depth_to_space(x, b):
    n, h, w, c = x.shape
    oc = c // (b * b)
    y = np.zeros((n, h * b, w * b, oc))
    for i in range(b):
        for j in range(b):
            y[:, i::b, j::b, :] = x[:, :, :, (i * b + j) * oc:(i * b + j + 1) * oc]
    return y


def half(shape, scale):
    return (rng.standard_normal(shape) * scale).astype(np.float16)

# ---------------------------------------------------------------- the model and its expected outputs


x = rng.uniform(-1.0, 2.0, (1, 6, 6, 2)).astype(np.float32)
w1, b1 = half((4, 3, 3, 2), 1.5), half((4,), 0.5)
wd, bd = half((1, 3, 3, 4), 0.7), half((4,), 0.3)
alpha = half((1, 1, 4), 0.4)
sparse_dense = np.zeros((4, 1, 1, 4), np.float16)
for o, i in [(0, 1), (1, 3), (2, 0), (3, 2)]:
    sparse_dense[o, 0, 0, i] = np.float16(rng.uniform(0.5, 1.5))
bs = half((4,), 0.2)
wf, bf = half((3, 4), 0.8), half((3,), 0.1)

f = lambda a: a.astype(np.float64)
conv1 = np.clip(conv(f(x), f(w1), f(b1), 2, True), 0, 6)
dw = conv(conv1, f(wd), f(bd), 1, True, depthwise=True)
prelu = np.where(dw >= 0, dw, dw * f(alpha))
add = conv1 + prelu
padded = np.pad(add, ((0, 0), (1, 2), (2, 1), (0, 0)))
sparse = conv(padded, f(sparse_dense), f(bs), 2, False)
pool = maxpool_same(sparse, 2, 2)
resize = resize_half_pixel(pool, 4, 4)
stacked = np.concatenate([resize, resize], axis=3)
d2s = depth_to_space(stacked, 2)
channel_pad = np.pad(add, ((0, 0), (0, 0), (0, 0), (0, 2)))
mean = add.mean(axis=(1, 2))
fc = 1 / (1 + np.exp(-(mean @ f(wf).T + f(bf))))
concat = np.concatenate([add.reshape(1, 9, 4), conv1.reshape(1, 9, 4)], axis=1)

expected = [("conv", conv1), ("depthwise", dw), ("prelu", prelu), ("add", add), ("sparse_conv", sparse),
            ("pool", pool), ("resize", resize), ("d2s", d2s), ("channel_pad", channel_pad), ("mean", mean),
            ("fc_sigmoid", fc), ("concat", concat)]

# ---------------------------------------------------------------- flatbuffer writing


class Writer:
    FLOAT32, FLOAT16, INT32 = 0, 1, 2

    def __init__(self):
        self.b = flatbuffers.Builder(1024)
        self.buffers = [b""]
        self.tensors = []    # (shape, type, buffer, name, sparsity info)
        self.ops = []        # (code, inputs, outputs, options_type, options fields)
        self.codes = []

    def tensor(self, name, shape, ttype=0, data=None, sparsity=None):
        buf = 0
        if data is not None:
            self.buffers.append(data.tobytes())
            buf = len(self.buffers) - 1
        self.tensors.append((list(shape), ttype, buf, name, sparsity))
        return len(self.tensors) - 1

    def const(self, name, array):
        ttype = {np.dtype(np.float16): 1, np.dtype(np.int32): 2, np.dtype(np.float32): 0}[array.dtype]
        return self.tensor(name, array.shape, ttype, array)

    def deq(self, name, array):
        """fp16 constant behind a DEQUANTIZE, as the real models store weights."""
        src = self.const(name + "_fp16", array)
        out = self.tensor(name, array.shape)
        self.op(6, [src], [out])
        return out

    def op(self, code, inputs, outputs, options_type=0, options=()):
        if code not in self.codes:
            self.codes.append(code)
        self.ops.append((self.codes.index(code), inputs, outputs, options_type, options))

    # builder helpers
    def vec(self, kind, values):
        b = self.b
        size = {"i32": 4, "u16": 2, "u8": 1, "off": 4}[kind]
        b.StartVector(size, len(values), size)
        for v in reversed(values):
            {"i32": b.PrependInt32, "u16": b.PrependUint16, "u8": b.PrependUint8,
             "off": b.PrependUOffsetTRelative}[kind](v)
        return b.EndVector()

    def table(self, fields):
        """fields: list of (slot, kind, value); None values are left out (read as the default)."""
        b = self.b
        fields = [f for f in fields if f[2] is not None]
        b.StartObject(1 + max([f[0] for f in fields], default=0))
        for slot, kind, value in fields:
            {"i8": b.PrependInt8Slot, "u8": b.PrependUint8Slot, "i32": b.PrependInt32Slot,
             "u32": b.PrependUint32Slot, "off": b.PrependUOffsetTRelativeSlot}[kind](slot, value, 0)
        return b.EndObject()

    def index_vector(self, kind, values):
        v = self.vec(kind, list(values))
        return self.table([(0, "off", v)])

    def sparsity(self, segments, indices, dense_sizes):
        dims = []
        for size in dense_sizes:
            dims.append(self.table([(0, "i8", 0), (1, "i32", size)]))
        seg = self.index_vector("u8", segments)
        idx = self.index_vector("u16", indices)
        dims.append(self.table([(0, "i8", 1), (2, "u8", 3), (3, "off", seg), (4, "u8", 2), (5, "off", idx)]))
        order = self.vec("i32", [0, 1, 2, 3])
        dim_vec = self.vec("off", dims)
        return self.table([(0, "off", order), (2, "off", dim_vec)])

    def finish(self, inputs, outputs):
        b = self.b
        self.b.ForceDefaults(True)
        buffers = []
        for data in self.buffers:
            if data:
                v = b.CreateByteVector(data)
                buffers.append(self.table([(0, "off", v)]))
            else:
                b.StartObject(1)
                buffers.append(b.EndObject())
        tensors = []
        for shape, ttype, buf, name, sparse in self.tensors:
            sp = self.sparsity(*sparse) if sparse else None
            n = b.CreateString(name)
            s = self.vec("i32", shape)
            tensors.append(self.table([(0, "off", s), (1, "i8", ttype), (2, "u32", buf), (3, "off", n),
                                       (6, "off", sp)]))
        ops = []
        for code_index, ins, outs, otype, options in self.ops:
            opt = self.table(list(options)) if options else None
            iv, ov = self.vec("i32", ins), self.vec("i32", outs)
            ops.append(self.table([(0, "u32", code_index), (1, "off", iv), (2, "off", ov),
                                   (3, "u8", otype if options else None), (4, "off", opt)]))
        codes = []
        for code in self.codes:
            if code == 0:  # ADD: both code fields absent, read as their default 0
                b.ForceDefaults(False)
                codes.append(self.table([]))
                b.ForceDefaults(True)
            else:
                codes.append(self.table([(0, "i8", code), (3, "i32", code)]))
        sg = self.table([(0, "off", self.vec("off", tensors)), (1, "off", self.vec("i32", inputs)),
                         (2, "off", self.vec("i32", outputs)), (3, "off", self.vec("off", ops)),
                         (4, "off", b.CreateString("main"))])
        model = self.table([(0, "u32", 3), (1, "off", self.vec("off", codes)), (2, "off", self.vec("off", [sg])),
                            (3, "off", b.CreateString("tiny")), (4, "off", self.vec("off", buffers))])
        b.Finish(model, file_identifier=b"TFL3")
        return bytes(b.Output())


def build():
    w = Writer()
    t_in = w.tensor("input_1", x.shape)
    t = {}
    t["conv"] = w.tensor("conv", conv1.shape)
    w.op(3, [t_in, w.deq("w1", w1), w.deq("b1", b1)], [t["conv"]], 1,
         [(0, "i8", 0), (1, "i32", 2), (2, "i32", 2), (3, "i8", 3)])
    t["depthwise"] = w.tensor("depthwise", dw.shape)
    w.op(4, [t["conv"], w.deq("wd", wd), w.deq("bd", bd)], [t["depthwise"]], 2,
         [(0, "i8", 0), (1, "i32", 1), (2, "i32", 1), (3, "i32", 1), (4, "i8", 0)])
    t["prelu"] = w.tensor("prelu", prelu.shape)
    w.op(54, [t["depthwise"], w.deq("alpha", alpha)], [t["prelu"]])
    t["add"] = w.tensor("add", add.shape)
    w.op(0, [t["conv"], t["prelu"]], [t["add"]], 11, [(0, "i8", 0)])
    t_pad = w.tensor("padded", padded.shape)
    w.op(34, [t["add"], w.const("pads", np.array([[0, 0], [1, 2], [2, 1], [0, 0]], np.int32))], [t_pad], 22,
         [(0, "i8", 0)])
    values = sparse_dense[sparse_dense != 0]
    segments = [0, 1, 2, 3, 4]
    indices = [1, 3, 0, 2]
    t_sparse = w.tensor("ws_sparse", sparse_dense.shape, 1, values.astype(np.float16),
                        (segments, indices, [4, 1, 1]))
    t_dense = w.tensor("ws_dense", sparse_dense.shape, 1)
    w.op(124, [t_sparse], [t_dense])
    t_ws = w.tensor("ws", sparse_dense.shape)
    w.op(6, [t_dense], [t_ws])
    t["sparse_conv"] = w.tensor("sparse_conv", sparse.shape)
    w.op(3, [t_pad, t_ws, w.deq("bs", bs)], [t["sparse_conv"]], 1, [(0, "i8", 1), (1, "i32", 2), (2, "i32", 2)])
    t["pool"] = w.tensor("pool", pool.shape)
    w.op(17, [t["sparse_conv"]], [t["pool"]], 5,
         [(0, "i8", 0), (1, "i32", 2), (2, "i32", 2), (3, "i32", 2), (4, "i32", 2)])
    t["resize"] = w.tensor("resize", resize.shape)
    w.op(23, [t["pool"], w.const("size", np.array([4, 4], np.int32))], [t["resize"]], 15,
         [(2, "u8", 0), (3, "u8", 1)])
    t_stacked = w.tensor("stacked", stacked.shape)
    w.op(2, [t["resize"], t["resize"]], [t_stacked], 10, [(0, "i32", 3), (1, "i8", 0)])
    t["d2s"] = w.tensor("d2s", d2s.shape)
    w.op(5, [t_stacked], [t["d2s"]], 94, [(0, "i32", 2)])
    t["channel_pad"] = w.tensor("channel_pad", channel_pad.shape)
    w.op(34, [t["add"], w.const("cpads", np.array([[0, 0], [0, 0], [0, 0], [0, 2]], np.int32))],
         [t["channel_pad"]], 22, [(0, "i8", 0)])
    t["mean"] = w.tensor("mean", mean.shape)
    w.op(40, [t["add"], w.const("axes", np.array([1, 2], np.int32))], [t["mean"]], 27, [(0, "u8", 0)])
    t_fc = w.tensor("fc", fc.shape)
    w.op(9, [t["mean"], w.deq("wf", wf), w.deq("bf", bf)], [t_fc], 8, [(0, "i8", 0)])
    t["fc_sigmoid"] = w.tensor("fc_sigmoid", fc.shape)
    w.op(14, [t_fc], [t["fc_sigmoid"]])
    r1, r2 = w.tensor("flat_add", (1, 9, 4)), w.tensor("flat_conv", (1, 9, 4))
    w.op(22, [t["add"]], [r1])
    w.op(22, [t["conv"]], [r2])
    t["concat"] = w.tensor("concat", concat.shape)
    w.op(2, [r1, r2], [t["concat"]], 10, [(0, "i32", 1), (1, "i8", 0)])
    return w.finish([t_in], [t[name] for name, _ in expected])


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "tiny.tflite"), "wb") as fh:
        fh.write(build())
    x.transpose(0, 3, 1, 2).astype(np.float32).tofile(os.path.join(out_dir, "input.bin"))
    with open(os.path.join(out_dir, "manifest.txt"), "w") as fh:
        for name, value in expected:
            value.astype(np.float32).tofile(os.path.join(out_dir, name + ".bin"))
            fh.write(" ".join([name] + [str(d) for d in value.shape]) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
