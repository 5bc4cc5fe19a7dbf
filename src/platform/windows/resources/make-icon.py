#!/usr/bin/env python3
"""Draws the engine's icon, a framed landscape photograph (sky, sun, two
hills in a white frame), and writes it as a Windows icon with 16, 24, 32,
48 and 256 pixel images (the 256 one as PNG, the others as 32-bit bitmaps
with an alpha channel). Only the standard library is used.
Usage: make-icon.py imagesaver.ico"""
import struct
import sys
import zlib


def pixel(x, y, n):
    """The colour (r, g, b, a) at the centre of pixel (x, y) of an n x n icon."""
    u, v = (x + 0.5) / n, (y + 0.5) / n
    margin, frame = 0.06, 0.13
    if not (margin <= u <= 1 - margin and margin + 0.08 <= v <= 1 - margin - 0.08):
        return (0, 0, 0, 0)  # transparent around the photograph
    inner = frame
    if not (inner <= u <= 1 - inner and inner + 0.08 <= v <= 1 - inner - 0.08):
        return (250, 250, 246, 255)  # the white frame
    # The picture: a sky darkening upwards, a sun, two hills.
    hill1 = 0.62 + 0.10 * ((u - 0.35) * 2.2) ** 2
    hill2 = 0.70 + 0.08 * ((u - 0.80) * 2.6) ** 2
    if v > hill2:
        return (46, 125, 50, 255)
    if v > hill1:
        return (102, 187, 106, 255)
    if (u - 0.66) ** 2 + (v - 0.38) ** 2 < 0.085 ** 2:
        return (255, 202, 40, 255)
    t = (v - 0.21) / 0.5
    return (int(30 + 60 * t), int(100 + 80 * t), int(200 + 40 * t), 255)


def rows(n):
    return [[pixel(x, y, n) for x in range(n)] for y in range(n)]


def bitmap_image(n):
    """A BITMAPINFOHEADER image: XOR part (BGRA, bottom-up) and AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    data = bytearray()
    image = rows(n)
    for row in reversed(image):
        for r, g, b, a in row:
            data += bytes((b, g, r, a))
    stride = ((n + 31) // 32) * 4
    for row in reversed(image):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        data += bits
    return header + bytes(data)


def png_image(n):
    raw = bytearray()
    for row in rows(n):
        raw.append(0)
        for px in row:
            raw += bytes(px)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main(path):
    sizes = [16, 24, 32, 48, 256]
    images = [png_image(n) if n == 256 else bitmap_image(n) for n in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
