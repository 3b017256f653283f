#!/usr/bin/python3
"""Writes two untrained networks with the kernels' real shapes, for timing the
ONNX runtime behind both kernels (the weights are random: speed only).

netze_bench.py ZIEL writes
  unet/modell.onnx    four stems: a spectrogram U-Net on "mag" (two 3x3
                      convolutions down with stride 2, 16 and 32 channels, two
                      transposed convolutions up with skip connections, 16
                      sigmoid masks for 4 stems x 4 planes) and "time_out" from
                      "mix";
  stimme/modell.onnx  vocals: the 60 bands gathered by a 1x1 convolution, a
                      3x3 convolution with 8 channels and a 1x1 convolution
                      back to the band rows.
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto as TP
from onnx import helper as h
from onnx import numpy_helper as nh

rng = np.random.default_rng(1)


def gewicht(*form):
    return (rng.standard_normal(form) * (1.0 / np.sqrt(np.prod(form[1:])))).astype(np.float32)


def speichern(graph, ordner):
    os.makedirs(ordner, exist_ok=True)
    m = h.make_model(graph, opset_imports=[h.make_opsetid("", 11)])
    m.ir_version = 6
    onnx.checker.check_model(m)
    onnx.save(m, os.path.join(ordner, "modell.onnx"))


def unet(ordner):
    seg, zeilen, bilder = 343980, 2048, 336
    k = {"e1": gewicht(16, 4, 3, 3), "e2": gewicht(32, 16, 3, 3), "d2": gewicht(32, 16, 4, 4),
         "d1": gewicht(32, 16, 4, 4), "m": gewicht(16, 20, 1, 1),
         "sf": np.array([1, 4, 4, zeilen, bilder], np.int64), "sz": np.array([1, 4, 2, seg], np.int64),
         "null": np.zeros(1, np.float32)}
    n = [
        h.make_node("Conv", ["mag", "e1"], ["a1"], kernel_shape=[3, 3], strides=[2, 2], pads=[1, 1, 1, 1]),
        h.make_node("Relu", ["a1"], ["r1"]),
        h.make_node("Conv", ["r1", "e2"], ["a2"], kernel_shape=[3, 3], strides=[2, 2], pads=[1, 1, 1, 1]),
        h.make_node("Relu", ["a2"], ["r2"]),
        h.make_node("ConvTranspose", ["r2", "d2"], ["u2"], kernel_shape=[4, 4], strides=[2, 2], pads=[1, 1, 1, 1]),
        h.make_node("Relu", ["u2"], ["q2"]),
        h.make_node("Concat", ["q2", "r1"], ["c2"], axis=1),
        h.make_node("ConvTranspose", ["c2", "d1"], ["u1"], kernel_shape=[4, 4], strides=[2, 2], pads=[1, 1, 1, 1]),
        h.make_node("Relu", ["u1"], ["q1"]),
        h.make_node("Concat", ["q1", "mag"], ["c1"], axis=1),
        h.make_node("Conv", ["c1", "m"], ["ml"], kernel_shape=[1, 1]),
        h.make_node("Sigmoid", ["ml"], ["masken"]),
        h.make_node("Concat", ["mag", "mag", "mag", "mag"], ["mag4"], axis=1),
        h.make_node("Mul", ["masken", "mag4"], ["f"]),
        h.make_node("Reshape", ["f", "sf"], ["freq_out"]),
        h.make_node("Concat", ["mix", "mix", "mix", "mix"], ["mix4"], axis=1),
        h.make_node("Mul", ["mix4", "null"], ["z"]),
        h.make_node("Reshape", ["z", "sz"], ["time_out"]),
    ]
    speichern(h.make_graph(n, "unet", [h.make_tensor_value_info("mix", TP.FLOAT, [1, 2, seg]),
                                       h.make_tensor_value_info("mag", TP.FLOAT, [1, 4, zeilen, bilder])],
                           [h.make_tensor_value_info("freq_out", TP.FLOAT, [1, 4, 4, zeilen, bilder]),
                            h.make_tensor_value_info("time_out", TP.FLOAT, [1, 4, 2, seg])],
                           [nh.from_array(v, name) for name, v in k.items()]), ordner)


def stimme(ordner):
    baender, zeilen, bilder = 3958, 2050, 351
    w = np.zeros((baender, zeilen, 1, 1), np.float32)
    w[np.arange(baender), rng.integers(0, zeilen, baender), 0, 0] = 1.0
    k = {"g": w, "k": gewicht(8, baender, 3, 3), "z": gewicht(baender, 8, 1, 1)}
    n = [
        h.make_node("Conv", ["spek", "g"], ["b"], kernel_shape=[1, 1]),
        h.make_node("Conv", ["b", "k"], ["c"], kernel_shape=[3, 3], pads=[1, 1, 1, 1]),
        h.make_node("Relu", ["c"], ["r"]),
        h.make_node("Conv", ["r", "z"], ["masken"], kernel_shape=[1, 1]),
    ]
    speichern(h.make_graph(n, "stimme", [h.make_tensor_value_info("spek", TP.FLOAT, [1, zeilen, bilder, 2])],
                           [h.make_tensor_value_info("masken", TP.FLOAT, [1, baender, bilder, 2])],
                           [nh.from_array(v, name) for name, v in k.items()]), ordner)


if __name__ == "__main__":
    unet(os.path.join(sys.argv[1], "unet"))
    stimme(os.path.join(sys.argv[1], "stimme"))
