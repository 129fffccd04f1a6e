#!/usr/bin/env python3
"""Draws Quib's six faces: a round puppy head with floppy ears, one expression per mood.

Writes face_<mood>.png (128 x 128, 8-bit RGBA) next to this script. Run it again after
changing the drawing; the PNGs are committed and embedded in the editor.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 128
SAMPLES = 3  # per axis, for smooth edges

FUR = (233, 196, 140)
EAR = (150, 102, 62)
MUZZLE = (250, 234, 206)
DARK = (40, 30, 28)
TONGUE = (232, 96, 112)
ACCENT = {"happy": (152, 117, 245), "fetch": (90, 170, 240), "sniff": (240, 170, 60),
          "dig": (120, 190, 110), "zoomies": (240, 90, 110), "sit": (110, 200, 200)}


def ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def face(mood):
    """The colour at (x, y) in 0..1 for one mood, or None for transparent."""
    def colour(x, y):
        # Eyes and expression first, so they sit on top.
        eye_y = 0.46
        for ex in (0.38, 0.62):
            if mood == "sit":  # closed, content eyes: small arcs
                d = math.hypot(x - ex, y - (eye_y + 0.02))
                if 0.035 <= d <= 0.055 and y < eye_y + 0.02:
                    return DARK
            elif mood == "sniff":  # narrowed eyes
                if ellipse(x, y, ex, eye_y, 0.05, 0.018):
                    return DARK
            else:
                r = 0.055 if mood == "zoomies" else 0.045
                if ellipse(x, y, ex, eye_y, r, r):
                    if ellipse(x, y, ex + 0.015, eye_y - 0.015, 0.014, 0.014):
                        return (255, 255, 255)
                    return DARK
        # Nose.
        if ellipse(x, y, 0.5, 0.58, 0.06, 0.04):
            return DARK
        # Mouth by mood.
        if mood in ("happy", "zoomies", "fetch"):
            if ellipse(x, y, 0.5, 0.69, 0.06, 0.07) and y > 0.66:
                return TONGUE
            d = math.hypot(x - 0.5, y - 0.62)
            if 0.07 <= d <= 0.085 and y > 0.62:
                return DARK
        elif mood == "dig":
            if ellipse(x, y, 0.5, 0.68, 0.05, 0.035):
                return DARK
        else:
            if abs(y - 0.66) < 0.008 and abs(x - 0.5) < 0.05:
                return DARK
        # Muzzle, head, ears.
        if ellipse(x, y, 0.5, 0.63, 0.17, 0.13):
            return MUZZLE
        if ellipse(x, y, 0.5, 0.53, 0.30, 0.28):
            return FUR
        ear_dy = -0.05 if mood == "zoomies" else 0.0
        for ex, tilt in ((0.22, -1), (0.78, 1)):
            if ellipse(x, y, ex + tilt * 0.02, 0.48 + ear_dy, 0.09, 0.2):
                return EAR
        # The mood's collar tag below the head.
        if ellipse(x, y, 0.5, 0.87, 0.06, 0.06):
            return ACCENT[mood]
        return None
    return colour


def png(path, rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def main():
    for mood in ACCENT:
        colour = face(mood)
        rows = []
        for py in range(SIZE):
            row = []
            for px in range(SIZE):
                acc = [0, 0, 0, 0]
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        c = colour((px + (sx + 0.5) / SAMPLES) / SIZE, (py + (sy + 0.5) / SAMPLES) / SIZE)
                        if c:
                            acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 255
                n = SAMPLES * SAMPLES
                a = acc[3] / n
                if acc[3]:
                    k = 255 / acc[3]
                    row += [round(acc[0] * k), round(acc[1] * k), round(acc[2] * k), round(a)]
                else:
                    row += [0, 0, 0, 0]
            rows.append(row)
        png(os.path.join(HERE, f"face_{mood}.png"), rows)


if __name__ == "__main__":
    main()
