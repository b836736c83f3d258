#!/usr/bin/python3
"""Writes a weights file (.bin) for an IR description (.xml) whose real weights are not at hand, so the
importer can build and run the network.

Usage: ir_weights.py XML BIN [--seed N] [--constant-output V0,V1,...]
Floating-point constants get small random values (seeded). Integer constants are worked out from the
shapes the file states: a Reshape's target is its output shape, the axes of Squeeze and Unsqueeze are
the axes removed or added, and a StridedSlice takes its whole input or a prefix of it. With
--constant-output, every floating-point constant is zero except the bias added last before the single
result, which holds the given values: the network then answers those values whatever its input.
"""
import argparse
import xml.etree.ElementTree as ET

import numpy as np

NUMPY = {"f32": np.float32, "f16": np.float16, "i64": np.int64, "i32": np.int32, "u64": np.uint64}


def dims(port):
    return [int(d.text) for d in port.findall("dim")]


def added_axes(longer, shorter):
    """The axes of `longer` that `shorter` lacks (axes of size 1 put in or taken out)."""
    axes, k = [], 0
    for a, d in enumerate(longer):
        if k < len(shorter) and shorter[k] == d:
            k += 1
        else:
            axes.append(a)
    return axes


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("xml")
    ap.add_argument("bin")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--constant-output")
    args = ap.parse_args()
    rng = np.random.default_rng(args.seed)
    net = ET.parse(args.xml).getroot()
    layers = {l.get("id"): l for l in net.find("layers")}
    consumers = {}  # const layer id -> [(consumer layer, to-port)]
    producer = {}  # (layer id, to-port) -> producer layer id
    for e in net.find("edges"):
        consumers.setdefault(e.get("from-layer"), []).append((layers[e.get("to-layer")], e.get("to-port")))
        producer[(e.get("to-layer"), e.get("to-port"))] = e.get("from-layer")

    def in_dims(layer, index):
        return dims(layer.find("input").findall("port")[index])

    def out_dims(layer):
        return dims(layer.find("output").findall("port")[0])

    def integer_values(layer, port):
        """What an integer constant must hold, from the shapes around the layer it feeds."""
        index = [p.get("id") for p in layer.find("input").findall("port")].index(port)
        kind, src, dst = layer.get("type"), in_dims(layer, 0), out_dims(layer)
        if kind == "Reshape":
            if layer.find("data").get("special_zero", "false").lower() not in ("true", "1"):
                return dst
            # Axes kept from the input copied (0), the last one worked out (-1): fits several reshapes.
            target = [0 if k < len(src) and src[k] == d else d for k, d in enumerate(dst)]
            return target[:-1] + [-1]
        if kind in ("Unsqueeze", "Squeeze"):
            return added_axes(dst, src) if kind == "Unsqueeze" else added_axes(src, dst)
        if kind == "StridedSlice":
            n = in_dims(layer, index)[0]
            return [[0] * n, dst[:n], [1] * n][index - 1]
        raise SystemExit("cannot work out the integer input %s of layer %s (%s)" % (port, layer.get("name"), kind))

    bias = None
    if args.constant_output:
        results = [l for l in layers.values() if l.get("type") == "Result"]
        assert len(results) == 1, "--constant-output needs a network with one result"
        node = layers[producer[(results[0].get("id"), "0")]]
        while node.get("type") in ("Reshape", "Squeeze", "Unsqueeze"):
            node = layers[producer[(node.get("id"), "0")]]
        assert node.get("type") == "Add", "the result is not computed by an Add"
        bias = producer[(node.get("id"), "1")]

    blob = bytearray()
    for lid, layer in layers.items():
        if layer.get("type") != "Const":
            continue
        data = layer.find("data")
        etype = data.get("element_type")
        shape = [int(x) for x in data.get("shape").replace(" ", "").split(",") if x]
        if etype in ("f32", "f16"):
            if bias == lid:
                values = np.array([float(v) for v in args.constant_output.split(",")]).reshape(shape)
            elif args.constant_output:
                values = np.zeros(shape)
            else:
                values = rng.standard_normal(shape) * 0.1
        else:
            wanted = [integer_values(target, port) for target, port in consumers[lid]]
            if any(w != wanted[0] for w in wanted):
                raise SystemExit("layer %s feeds layers that need different values" % layer.get("name"))
            values = np.array(wanted[0]).reshape(shape)
        raw = values.astype(NUMPY[etype]).tobytes()
        offset, size = int(data.get("offset")), int(data.get("size"))
        assert len(raw) == size, layer.get("name")
        if len(blob) < offset + size:
            blob.extend(b"\0" * (offset + size - len(blob)))
        blob[offset:offset + size] = raw
    with open(args.bin, "wb") as f:
        f.write(bytes(blob))


main()
