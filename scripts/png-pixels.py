#!/usr/bin/env python3
"""Small PNG helper for the frame check (standard library only).

  png-pixels.py make-inputs DIR      writes the check's input pictures into DIR
  png-pixels.py same A.png B.png     exit 0 when both hold the same pixels
                                     (8-bit RGB or RGBA, any filter), else 1

Frames written by different PNG encoders differ in bytes, not in pixels, so
frames are compared by their decoded pixels and sizes.
"""
import struct
import sys
import zlib


def write_png(path, w, h, pixel):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG file")
    pos, idat, w = 8, bytearray(), 0
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or ctype not in (2, 6) or interlace:
                raise ValueError(path + ": only 8-bit RGB(A) without interlace is read here")
            bpp = 3 if ctype == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(bytes(idat))
    stride = w * bpp
    out, prev = [], bytearray(stride)
    for y in range(h):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 0xFF
            elif ftype == 2:
                line[i] = (line[i] + b) & 0xFF
            elif ftype == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 0xFF
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        out.append(bytes(line) if bpp == 3 else bytes(v for j, v in enumerate(line) if j % 4 != 3))
        prev = line
    return w, h, b"".join(out)


def main(argv):
    if len(argv) == 3 and argv[1] == "make-inputs":
        d = argv[2]
        # Two pictures of different sizes with detail everywhere, so that every
        # misplaced pixel of a frame shows.
        write_png(d + "/old.png", 160, 120,
                  lambda x, y: (x * 255 // 159, y * 255 // 119, (x * y) & 0xFF))
        write_png(d + "/new.png", 128, 96,
                  lambda x, y: ((x ^ y) * 2 & 0xFF, 255 - x * 2, (x + 3 * y) & 0xFF))
        return 0
    if len(argv) == 4 and argv[1] == "same":
        a, b = read_png(argv[2]), read_png(argv[3])
        if a[:2] != b[:2]:
            print("size %dx%d != %dx%d" % (a[0], a[1], b[0], b[1]))
            return 1
        if a[2] != b[2]:
            diff = sum(1 for i in range(0, len(a[2]), 3) if a[2][i:i + 3] != b[2][i:i + 3])
            print("%d pixels differ" % diff)
            return 1
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
