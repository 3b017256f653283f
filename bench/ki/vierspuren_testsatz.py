#!/usr/bin/python3
"""Builds the four-stem test set of the separation bench from recorded sounds.

vierspuren_testsatz.py ZIEL  writes drums.wav, bass.wav, other.wav, vocals.wav
(stereo, 44.1 kHz, 32-bit float, 32 s each) into ZIEL. The sounds are none of
ours: bass, piano and strings are the FluidR3 General-MIDI sound font played
by fluidsynth, the drums are the recorded acoustic kit of hydrogen-drumkits,
the voice is espeak-ng. Placement as in a studio mix: drums as recorded in
stereo, bass and voice in the centre, piano left, strings right.
"""
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

SR = 44100
DAUER = 32.0
BPM = 100.0
SCHLAG = 60.0 / BPM
SF2 = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
KIT = "/usr/share/hydrogen/data/drumkits/ColomboAcousticDrumkit"
# Am F C G, one bar each, as MIDI notes.
AKKORDE = [(57, 60, 64), (53, 57, 60), (48, 52, 55), (55, 59, 62)]
BASS = [33, 29, 36, 31]


def midi(noten, programm, datei):
    """A one-track MIDI file: noten = [(start s, dauer s, note, stärke)]."""
    tpq = 480
    ereignisse = []
    for start, dauer, note, staerke in noten:
        ereignisse.append((round(start / SCHLAG * tpq), bytes([0x90, note, staerke])))
        ereignisse.append((round((start + dauer) / SCHLAG * tpq), bytes([0x80, note, 0])))
    ereignisse.sort(key=lambda e: (e[0], e[1][0] == 0x90))

    def vlq(n):
        b = [n & 0x7F]
        n >>= 7
        while n:
            b.insert(0, (n & 0x7F) | 0x80)
            n >>= 7
        return bytes(b)

    spur = vlq(0) + bytes([0xFF, 0x51, 3]) + int(SCHLAG * 1e6).to_bytes(3, "big")
    spur += vlq(0) + bytes([0xC0, programm])
    zeit = 0
    for t, e in ereignisse:
        spur += vlq(t - zeit) + e
        zeit = t
    spur += vlq(0) + bytes([0xFF, 0x2F, 0])
    with open(datei, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, tpq))
        f.write(b"MTrk" + struct.pack(">I", len(spur)) + spur)


def roh(datei, tmp, kanaele=2):
    """Any sound file as float32 at 44.1 kHz through sox."""
    ziel = os.path.join(tmp, "roh.f32")
    subprocess.run(["sox", datei, "-t", "f32", "-r", str(SR), "-c", str(kanaele), ziel], check=True)
    return np.fromfile(ziel, np.float32).reshape(-1, kanaele).T.astype(np.float64)


def wav(datei, x):
    """32-bit float WAV, unclipped."""
    daten = x.T.astype("<f4").tobytes()
    with open(datei, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(daten)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 3, 2, SR, SR * 8, 8, 32))
        f.write(b"data" + struct.pack("<I", len(daten)) + daten)


def leer():
    return np.zeros((2, int(DAUER * SR)))


def setze(ziel, klang, start, gain=1.0):
    a = int(start * SR)
    n = min(klang.shape[1], ziel.shape[1] - a)
    if n > 0:
        ziel[:, a:a + n] += gain * klang[:, :n]


def gespielt(noten, programm, tmp, name):
    m, w = os.path.join(tmp, name + ".mid"), os.path.join(tmp, name + ".wav")
    midi(noten, programm, m)
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.5", "-r", str(SR), "-F", w, SF2, m], check=True,
                   stdout=subprocess.DEVNULL)
    x = roh(w, tmp)
    s = leer()
    setze(s, x, 0.0)
    return s


def takte():
    return int(DAUER / (4 * SCHLAG)) + 1


def schwenk(x, links):
    """Constant-power pan of the mono sum; links in [-1, 1]."""
    mono = 0.5 * (x[0] + x[1])
    w = (links + 1) * np.pi / 4
    return np.stack([mono * np.cos(w) * np.sqrt(2), mono * np.sin(w) * np.sqrt(2)])


def main(ziel):
    os.makedirs(ziel, exist_ok=True)
    rng = np.random.default_rng(3)
    with tempfile.TemporaryDirectory() as tmp:
        bass, klavier, streicher = [], [], []
        for t in range(takte()):
            a = t * 4 * SCHLAG
            k = t % 4
            for e in range(8):
                bass.append((a + e * SCHLAG / 2, SCHLAG / 2 * 0.9, BASS[k] + (12 if e == 6 else 0), 100))
            for s in (0, 1.5, 2, 3):
                for n in AKKORDE[k]:
                    klavier.append((a + s * SCHLAG, SCHLAG * 0.8, n + 12, 80))
            for n in AKKORDE[k]:
                streicher.append((a, 4 * SCHLAG, n, 70))
        b = gespielt(bass, 33, tmp, "bass")
        o = schwenk(gespielt(klavier, 0, tmp, "klavier"), -0.7) + schwenk(gespielt(streicher, 48, tmp, "str"), 0.7)

        kick = roh(os.path.join(KIT, "bassdrum-4mics-br-stereo-normal3.flac"), tmp)
        snare = roh(os.path.join(KIT, "snare-opaque-2mics_normal-shot1.flac"), tmp)
        hat = roh(os.path.join(KIT, "hihat-closed-4.flac"), tmp)
        offen = roh(os.path.join(KIT, "hihat-open-4.flac"), tmp)
        d = leer()
        for t in range(takte()):
            a = t * 4 * SCHLAG
            for s in (0, 2.5):
                setze(d, kick, a + s * SCHLAG, 0.9)
            for s in (1, 3):
                setze(d, snare, a + s * SCHLAG, 0.7)
            for e in range(8):
                setze(d, offen if e == 7 else hat, a + e * SCHLAG / 2, 0.35 * rng.uniform(0.7, 1.0))

        saetze = ["Die Nacht ist lang und kalt", "und wir singen in den Morgen", "komm mit mir hinaus",
                  "der Himmel leuchtet hell", "ich hoere deine Stimme", "so weit so weit von hier",
                  "wir tanzen bis zum Licht", "und alles ist gut"]
        v = leer()
        for i, satz in enumerate(saetze):
            w = os.path.join(tmp, "stimme%d.wav" % i)
            subprocess.run(["espeak-ng", "-v", "de", "-s", "95", "-p", str(35 + 8 * (i % 4)), "-w", w, satz],
                           check=True)
            x = roh(w, tmp, 1)
            setze(v, np.vstack([x, x]), 1.0 + i * 8 * SCHLAG * 0.5 + (i % 2) * 0.3, 1.0)

        for name, s, pegel in (("drums", d, 0.1), ("bass", b, 0.1), ("other", o, 0.08), ("vocals", v, 0.1)):
            s = s * (pegel / max(np.sqrt(np.mean(s ** 2)), 1e-9))
            wav(os.path.join(ziel, name + ".wav"), s)

if __name__ == "__main__":
    main(sys.argv[1])
