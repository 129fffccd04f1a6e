#!/usr/bin/env python3
"""Draws the Zub window icon and logo: a white "Z" on a rounded blue-to-teal tile.

Writes icon_256.png and icon_128.png (8-bit RGBA) next to this script. Run it again
after changing the drawing; the PNGs are committed and embedded in the editor.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4  # per axis, for smooth edges


def inside_rounded_square(x, y, radius):
    # x, y in 0..1; the tile fills the whole square with round corners.
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def inside_z(x, y):
    left, right, top, bottom, bar = 0.25, 0.75, 0.24, 0.76, 0.12
    if left <= x <= right and top <= y <= top + bar:
        return True
    if left <= x <= right and bottom - bar <= y <= bottom:
        return True
    # The diagonal runs through both bars, so its joins with them are clean.
    if left <= x <= right and top <= y <= bottom:
        t = (y - top) / (bottom - top)
        centre = (right - 0.085) + t * ((left + 0.085) - (right - 0.085))
        return abs(x - centre) <= 0.085
    return False


def pixel(px, py, size):
    tile = z = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) / size
            y = (py + (sy + 0.5) / SAMPLES) / size
            if inside_rounded_square(x, y, 0.2):
                tile += 1
                if inside_z(x, y):
                    z += 1
    n = SAMPLES * SAMPLES
    if tile == 0:
        return (0, 0, 0, 0)
    t = (px + py) / (2 * size)
    r, g, b = 30 + t * 10, 80 + t * 110, 200 - t * 40  # blue at the top left, teal at the bottom right
    w = z / tile
    r, g, b = (c * (1 - w) + 255 * w for c in (r, g, b))
    return (round(r), round(g), round(b), round(255 * tile / n))


def png(size):
    rows = bytearray()
    for py in range(size):
        rows.append(0)  # no filter
        for px in range(size):
            rows.extend(pixel(px, py, size))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


for size in (256, 128):
    with open(os.path.join(HERE, f"icon_{size}.png"), "wb") as f:
        f.write(png(size))
