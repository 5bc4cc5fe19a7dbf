#!/usr/bin/env python3
"""Reads a recorded 16-bit WAV file and prints what was heard in it, one
line per stretch: "<start s> <end s> <tone Hz | silence>", where a tone is
the frequency found by counting zero crossings in windows of 100 ms,
rounded to 10 Hz. Stretches shorter than 300 ms are left out (the edges
between songs, and a dropout of a busy sound server), and what lies on
either side of one joins up when it is the same. Usage: tones.py FILE.wav [--rms]"""
import struct
import sys
import wave


def windows(path, ms=100):
    with wave.open(path, "rb") as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        assert width == 2, "16-bit samples expected"
        step = rate * ms // 1000
        while True:
            raw = w.readframes(step)
            if len(raw) < step * channels * 2:
                break
            samples = struct.unpack("<%dh" % (len(raw) // 2), raw)[::channels]
            rms = (sum(s * s for s in samples) / len(samples)) ** 0.5
            crossings = sum(1 for a, b in zip(samples, samples[1:]) if (a < 0) != (b < 0))
            freq = crossings / 2 / (ms / 1000)
            yield rms, freq


def main():
    path = sys.argv[1]
    labels = []
    for rms, freq in windows(path):
        labels.append("silence" if rms < 300 else str(int(round(freq / 10.0)) * 10))
    if "--rms" in sys.argv:
        print(" ".join(labels))
        return
    # Merge windows into stretches; a tone may waver by 20 Hz between windows.
    # A stretch is named by the median of its windows (its first and last
    # window may be partly silent).
    def same(a, b):
        return a == b or (a != "silence" and b != "silence" and abs(int(a) - int(b)) <= 30)

    def merge(pieces):
        out = []
        for start, end, label, members in pieces:
            if out and same(out[-1][2], label):
                out[-1][1] = end
                out[-1][3].extend(members)
            else:
                out.append([start, end, label, list(members)])
        return out

    stretches = merge([i, i + 1, label, [label]] for i, label in enumerate(labels))
    # Short stretches go; their neighbours join when they are the same.
    stretches = merge(s for s in stretches if s[1] - s[0] >= 3)
    for start, end, label, members in stretches:
        if label != "silence":
            label = sorted(members, key=int)[len(members) // 2]
        print("%.1f %.1f %s" % (start / 10, end / 10, label))

main()
