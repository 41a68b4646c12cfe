#!/usr/bin/env python3
"""Draws the client's window icon Lanterna.png (48 x 48): a paper lantern in the
store's accent colour with dark caps and a hook. Run from this folder; needs only Python."""
import math
import struct
import zlib
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_writer import png  # noqa: E402

SIZE = 48



def coverage(inside, x, y, n=4):
    """Share of the pixel's n x n samples for which inside(sx, sy) holds."""
    hits = 0
    for i in range(n):
        for j in range(n):
            hits += inside(x + (i + 0.5) / n, y + (j + 0.5) / n)
    return hits / (n * n)


def body(x, y):  # the lantern's paper: an ellipse
    return ((x - 24) / 17) ** 2 + ((y - 26) / 14) ** 2 <= 1


def caps(x, y):  # top and bottom rims
    return 15 <= x <= 33 and (10 <= y <= 14 or 38 <= y <= 42)


def hook(x, y):  # the ring it hangs from
    return abs(math.hypot(x - 24, y - 7) - 3.2) <= 1.1 and y <= 10


def ribs(x, y):  # the frame's ribs across the paper
    return body(x, y) and (abs(x - 24) < 0.7 or abs(abs(x - 24) - 9) < 0.6)


def main():
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            px = (0, 0, 0, 0)
            b = coverage(body, x, y)
            if b:
                # Warm light: brighter in the middle.
                t = min(1.0, math.hypot(x + 0.5 - 24, y + 0.5 - 26) / 17)
                r, g, bl = 255, int(206 - 70 * t), int(71 - 40 * t)
                px = (r, g, bl, int(255 * b))
            if coverage(ribs, x, y) > 0.3:
                px = (224, 120, 40, px[3])
            c = max(coverage(caps, x, y), coverage(hook, x, y))
            if c:
                px = (92, 40, 24, max(px[3], int(255 * c)))
            row.append(px)
        rows.append(row)
    png("Lanterna.png", SIZE, SIZE, rows)


if __name__ == "__main__":
    main()
