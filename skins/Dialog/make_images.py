#!/usr/bin/env python3
"""Draws the dialog images: Close.png (normal, hot, pushed side by side),
Loading.gif (a turning ring of dots) and LoadingSmall.gif (the same ring at the
size of a title bar's icon). Run from this folder; needs only Python."""
import math
import struct
import zlib
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_writer import png  # noqa: E402



def close_png():
    w, h = 96, 32
    backgrounds = [(0, 0, 0, 0), (232, 17, 35, 255), (200, 12, 28, 255)]
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            state, lx = divmod(x, 32)
            px = backgrounds[state]
            cx, cy = lx - 15.5, y - 15.5
            # Two strokes of the cross, 1.5 px wide, within a 10 px square.
            if abs(cx) <= 5 and abs(cy) <= 5 and (abs(cx - cy) < 1.2 or abs(cx + cy) < 1.2):
                px = (255, 255, 255, 255)
            row.append(px)
        rows.append(row)
    png("Close.png", w, h, rows)


def gif_frames(size, count, ring, dot):
    """Frames of palette indices: 0 transparent, 1..8 shades of the accent colour.
    `ring` is the radius of the ring of dots, `dot` the radius of one dot."""
    frames = []
    for f in range(count):
        pix = [[0] * size for _ in range(size)]
        for d in range(count):
            angle = 2 * math.pi * d / count
            dx, dy = size / 2 + ring * math.sin(angle), size / 2 - ring * math.cos(angle)
            shade = 1 + ((d - f) % count) * 7 // (count - 1)
            for y in range(size):
                for x in range(size):
                    if (x + 0.5 - dx) ** 2 + (y + 0.5 - dy) ** 2 <= dot ** 2:
                        pix[y][x] = shade
        frames.append(pix)
    return frames


def lzw_uncompressed(indices):
    """LZW data that only uses literal codes (9 bits wide, cleared often enough)."""
    clear, end = 256, 257
    codes = []
    for i, value in enumerate(indices):
        if i % 250 == 0:
            codes.append(clear)
        codes.append(value)
    codes.append(end)
    bits, nbits, out = 0, 0, bytearray()
    for code in codes:
        bits |= code << nbits
        nbits += 9
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 0xFF)
    blocks = bytearray()
    for i in range(0, len(out), 255):
        part = out[i:i + 255]
        blocks += bytes([len(part)]) + part
    return bytes(blocks) + b"\0"


def loading_gif(name, size, ring, dot):
    count = 12
    palette = [(0, 0, 0)] + [
        (int(90 + (255 - 90) * k / 7), int(70 + (153 - 70) * k / 7), int(60 + (102 - 60) * k / 7))
        for k in range(8)]
    palette += [(0, 0, 0)] * (256 - len(palette))
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", size, size, 0xF7, 0, 0)
    data += b"".join(bytes(c) for c in palette)
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop forever
    for pix in gif_frames(size, count, ring, dot):
        data += b"\x21\xF9\x04\x09" + struct.pack("<H", 8) + b"\x00\x00"  # 80 ms, transparent 0
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, size, size, 0)
        data += b"\x08" + lzw_uncompressed([v for row in pix for v in row])
    data += b"\x3B"
    with open(name, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    close_png()
    loading_gif("Loading.gif", 64, 22, 4.2)
    loading_gif("LoadingSmall.gif", 24, 8.5, 2.0)
