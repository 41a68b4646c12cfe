#!/usr/bin/env python3
"""Draws the download list's button images: Pause.png and Resume.png, each two
16x16 looks side by side (normal, then hot/pushed). Run from this folder;
needs only Python."""
import struct
import zlib
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_writer import png  # noqa: E402



def inside_pause(x, y):
    """Two bars."""
    return 4 <= y <= 11 and (4 <= x <= 6 or 9 <= x <= 11)


def inside_resume(x, y):
    """A triangle pointing right."""
    if not 3 <= y <= 12 or x < 5:
        return False
    half = (x - 5) * 0.5 + 0.5
    return abs(y - 7.5) <= 4.5 - half + 0.5 and x <= 12


def draw(path, inside):
    looks = [((0xFF, 0x99, 0x66), (0x3A, 0x3B, 0x40)), ((0xFF, 0xFF, 0xFF), (0xFF, 0x99, 0x66))]
    rows = []
    for y in range(16):
        row = []
        for x in range(32):
            look, lx = divmod(x, 16)
            fg, bg = looks[look]
            dx, dy = lx - 7.5, y - 7.5
            if dx * dx + dy * dy > 7.6 * 7.6:
                row.append((0, 0, 0, 0))
            elif inside(lx, y):
                row.append(fg + (255,))
            else:
                row.append(bg + (255,))
        rows.append(row)
    png(path, 32, 16, rows)


draw("Pause.png", inside_pause)
draw("Resume.png", inside_resume)
