#!/usr/bin/python3
"""Writes the small ONNX networks the AI tests load, with reference outputs.

netze.py ZIEL  writes into ZIEL:
  rekurrent/modell.onnx   convolution, ReLU, LSTM, matrix product, sigmoid
                          mask times the input ("spek" [1,4,24,10] -> "aus",
                          "maske"); ein.bin, aus.bin, maske.bin hold an input
                          and the outputs computed here with numpy, step by
                          step, independently of any ONNX runtime.
  vierspuren/modell.onnx  the four-stem kernel's interface with real shapes:
                          "freq_out" = a 1x1 convolution over the four
                          spectrogram planes, "time_out" = one over the two
                          mix channels; referenz.bin holds A (4x2x2) and
                          C (4x2x2) as float32: stem t, channel c gets
                          sum_d (A[t,c,d] + C[t,c,d]) * x_d.
  stimme/modell.onnx      the vocal kernel's interface: "masken" = a 1x1
                          convolution that takes for band row i the spectrum
                          row idx[i] times 0.5 plus a bias b[i] (a band
                          gather as OpenCV's importer runs it); referenz.bin
                          holds idx (as float32) and b.
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto as TP
from onnx import helper as h
from onnx import numpy_helper as nh


def speichern(graph, ordner):
    os.makedirs(ordner, exist_ok=True)
    m = h.make_model(graph, opset_imports=[h.make_opsetid("", 11)])
    m.ir_version = 6
    onnx.checker.check_model(m)
    onnx.save(m, os.path.join(ordner, "modell.onnx"))


def rekurrent(ordner):
    rng = np.random.default_rng(7)
    C, F, T, K, H = 4, 24, 10, 6, 8
    w1 = (rng.standard_normal((K, C, 3, 3)) * 0.3).astype(np.float32)
    b1 = (rng.standard_normal(K) * 0.1).astype(np.float32)
    wl = (rng.standard_normal((1, 4 * H, K * F)) * 0.2).astype(np.float32)
    rl = (rng.standard_normal((1, 4 * H, H)) * 0.2).astype(np.float32)
    bl = (rng.standard_normal((1, 8 * H)) * 0.1).astype(np.float32)
    wo = (rng.standard_normal((H, C * F)) * 0.3).astype(np.float32)
    bo = (rng.standard_normal(C * F) * 0.1).astype(np.float32)
    konst = [(w1, "w1"), (b1, "b1"), (wl, "wl"), (rl, "rl"), (bl, "bl"), (wo, "wo"), (bo, "bo"),
             (np.array([T, 1, K * F], np.int64), "s1"), (np.array([T, H], np.int64), "s2"),
             (np.array([T, 1, C, F], np.int64), "s3"), (np.zeros((1, 1, H), np.float32), "h0"),
             (np.zeros((1, 1, H), np.float32), "c0")]
    knoten = [
        h.make_node("Conv", ["spek", "w1", "b1"], ["c1"], pads=[1, 1, 1, 1], kernel_shape=[3, 3]),
        h.make_node("Relu", ["c1"], ["r1"]),
        h.make_node("Transpose", ["r1"], ["t1"], perm=[3, 0, 1, 2]),
        h.make_node("Reshape", ["t1", "s1"], ["x"]),
        h.make_node("LSTM", ["x", "wl", "rl", "bl", "", "h0", "c0"], ["y"], hidden_size=H),
        h.make_node("Reshape", ["y", "s2"], ["y2"]),
        h.make_node("MatMul", ["y2", "wo"], ["m1"]),
        h.make_node("Add", ["m1", "bo"], ["m2"]),
        h.make_node("Sigmoid", ["m2"], ["m3"]),
        h.make_node("Reshape", ["m3", "s3"], ["m4"]),
        h.make_node("Transpose", ["m4"], ["maske"], perm=[1, 2, 3, 0]),
        h.make_node("Mul", ["maske", "spek"], ["aus"]),
    ]
    form = [1, C, F, T]
    speichern(h.make_graph(knoten, "rekurrent", [h.make_tensor_value_info("spek", TP.FLOAT, form)],
                           [h.make_tensor_value_info("aus", TP.FLOAT, form),
                            h.make_tensor_value_info("maske", TP.FLOAT, form)],
                           [nh.from_array(a, n) for a, n in konst]), ordner)

    x = rng.standard_normal(form).astype(np.float32)
    xp = np.pad(x[0].astype(np.float64), ((0, 0), (1, 1), (1, 1)))
    c1 = np.zeros((K, F, T))
    for k in range(K):
        for c in range(C):
            for i in range(3):
                for j in range(3):
                    c1[k] += w1[k, c, i, j] * xp[c, i:i + F, j:j + T]
        c1[k] += b1[k]
    folge = np.maximum(c1, 0).transpose(2, 0, 1).reshape(T, K * F)

    def sig(v):
        return 1 / (1 + np.exp(-v))

    hz, cz, ys = np.zeros(H), np.zeros(H), []
    for t in range(T):  # gates in ONNX order: input, output, forget, cell
        g = wl[0] @ folge[t] + rl[0] @ hz + bl[0, :4 * H] + bl[0, 4 * H:]
        i, o, f, z = sig(g[:H]), sig(g[H:2 * H]), sig(g[2 * H:3 * H]), np.tanh(g[3 * H:])
        cz = f * cz + i * z
        hz = o * np.tanh(cz)
        ys.append(hz)
    maske = sig(np.array(ys) @ wo + bo).reshape(T, C, F).transpose(1, 2, 0)
    x.tofile(os.path.join(ordner, "ein.bin"))
    (maske * x[0]).astype(np.float32).tofile(os.path.join(ordner, "aus.bin"))
    maske.astype(np.float32).tofile(os.path.join(ordner, "maske.bin"))


def vierspuren(ordner):
    rng = np.random.default_rng(11)
    seg, zeilen, bilder = 343980, 2048, 336
    a = rng.uniform(-0.6, 0.6, (4, 2, 2)).astype(np.float32)
    c = rng.uniform(-0.4, 0.4, (4, 2, 2)).astype(np.float32)
    # Planes: left re, left im, right re, right im; channel d's planes 2d, 2d+1.
    wf = np.zeros((16, 4, 1, 1), np.float32)
    for t in range(4):
        for k in range(2):
            for d in range(2):
                for teil in range(2):
                    wf[t * 4 + 2 * k + teil, 2 * d + teil, 0, 0] = a[t, k, d]
    wz = np.zeros((8, 2, 1, 1), np.float32)
    for t in range(4):
        wz[t * 2:t * 2 + 2, :, 0, 0] = c[t]
    konst = [(wf, "wf"), (wz, "wz"), (np.array([1, 4, 4, zeilen, bilder], np.int64), "sf"),
             (np.array([1, 2, 1, seg], np.int64), "sm"), (np.array([1, 4, 2, seg], np.int64), "sz")]
    knoten = [
        h.make_node("Conv", ["mag", "wf"], ["f1"], kernel_shape=[1, 1]),
        h.make_node("Reshape", ["f1", "sf"], ["freq_out"]),
        h.make_node("Reshape", ["mix", "sm"], ["m1"]),
        h.make_node("Conv", ["m1", "wz"], ["z1"], kernel_shape=[1, 1]),
        h.make_node("Reshape", ["z1", "sz"], ["time_out"]),
    ]
    speichern(h.make_graph(knoten, "vierspuren",
                           [h.make_tensor_value_info("mix", TP.FLOAT, [1, 2, seg]),
                            h.make_tensor_value_info("mag", TP.FLOAT, [1, 4, zeilen, bilder])],
                           [h.make_tensor_value_info("freq_out", TP.FLOAT, [1, 4, 4, zeilen, bilder]),
                            h.make_tensor_value_info("time_out", TP.FLOAT, [1, 4, 2, seg])],
                           [nh.from_array(v, n) for v, n in konst]), ordner)
    np.concatenate([a.ravel(), c.ravel()]).astype(np.float32).tofile(os.path.join(ordner, "referenz.bin"))


def stimme(ordner):
    rng = np.random.default_rng(13)
    baender, zeilen, bilder = 3958, 2050, 351
    idx = rng.integers(0, zeilen, baender)
    w = np.zeros((baender, zeilen, 1, 1), np.float32)
    w[np.arange(baender), idx, 0, 0] = 0.5
    b = rng.uniform(-0.3, 0.3, baender).astype(np.float32)
    knoten = [h.make_node("Conv", ["spek", "w", "b"], ["masken"], kernel_shape=[1, 1])]
    speichern(h.make_graph(knoten, "stimme", [h.make_tensor_value_info("spek", TP.FLOAT, [1, zeilen, bilder, 2])],
                           [h.make_tensor_value_info("masken", TP.FLOAT, [1, baender, bilder, 2])],
                           [nh.from_array(w, "w"), nh.from_array(b, "b")]), ordner)
    np.concatenate([idx.astype(np.float32), b]).tofile(os.path.join(ordner, "referenz.bin"))


if __name__ == "__main__":
    ziel = sys.argv[1]
    rekurrent(os.path.join(ziel, "rekurrent"))
    vierspuren(os.path.join(ziel, "vierspuren"))
    stimme(os.path.join(ziel, "stimme"))
