#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the example show's picture.png and font.png (indexed PNGs, no libraries needed).

The picture's palette is laid out in ramps so that the script's palette commands have
something to cycle: 1..63 sky, 64..95 hills, 100..115 the ring of the sun (a colour wheel),
120..135 the sun's face, 160..175 water stripes, 240..247 the gold ink of the font.
"""
import math
import struct
import zlib

W, H = 320, 200


def write_png(path, width, height, pixels, palette):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(pixels[y * width:(y + 1) * width]) for y in range(height))
    plte = b"".join(bytes(c) for c in palette)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)))
        f.write(chunk(b"PLTE", plte))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def c8(v6):
    return max(0, min(255, round(v6 * 255 / 63)))


palette = [(0, 0, 0)] * 256
for i in range(1, 64):          # sky: deep violet at the top to warm orange at the horizon
    t = (i - 1) / 62
    palette[i] = (c8(8 + 50 * t), c8(4 + 26 * t), c8(30 - 14 * t))
for i in range(64, 96):         # hills: dark to light green
    t = (i - 64) / 31
    palette[i] = (c8(4 + 10 * t), c8(14 + 30 * t), c8(6 + 8 * t))
for i in range(100, 116):       # the sun's ring: a colour wheel
    a = (i - 100) / 16 * 2 * math.pi
    palette[i] = (c8(32 + 31 * math.cos(a)), c8(32 + 31 * math.cos(a - 2.094)), c8(32 + 31 * math.cos(a + 2.094)))
for i in range(120, 136):       # the sun's face: yellow to white
    t = (i - 120) / 15
    palette[i] = (c8(63), c8(44 + 19 * t), c8(10 + 40 * t))
for i in range(160, 176):       # water stripes: blues
    t = (i - 160) / 15
    palette[i] = (c8(4 + 12 * t), c8(10 + 26 * t), c8(30 + 33 * t))
for i in range(240, 248):       # gold ink, bright at the top of a glyph
    t = (i - 240) / 7
    palette[i] = (c8(63 - 20 * t), c8(56 - 30 * t), c8(20 - 16 * t))
palette[255] = (255, 255, 255)
palette_8 = palette

# Mode 13h shows 320 x 200 pixels on a 4:3 screen, so a pixel is 1.2 times as tall as it is
# wide: a round shape is 1.2 times as many pixels across as it is rows high.
PIXEL_ASPECT = 1.2
SUN_X, SUN_Y = 230, 70

picture = [0] * (W * H)
for y in range(H):
    for x in range(W):
        if y < 120:
            v = 1 + min(62, y * 62 // 119)
        else:
            # water: ripple bands that widen towards the viewer
            depth = (y - 120) / 80
            band = (y - 120) / (2 + 3 * depth) + 0.45 * math.sin(x / (9.0 + 14 * depth) + y * 1.3)
            v = 160 + int(band) % 16
        hill = 110 + 14 * math.sin(x / 31.0) + 6 * math.sin(x / 9.0 + 1)
        if 100 <= y < 120 and y >= hill:
            v = 64 + min(31, int((y - hill) * 3))
        dx, dy = x - SUN_X, (y - SUN_Y) * PIXEL_ASPECT
        r = math.hypot(dx, dy)
        if r < 22:
            v = 120 + min(15, int(r * 15 / 22))
        elif r < 30:
            v = 100 + int((math.atan2(dy, dx) + math.pi) / (2 * math.pi) * 16) % 16
        picture[y * W + x] = v
write_png("picture.png", W, H, picture, palette_8)

# 5 x 7 letter shapes, rows top to bottom, doubled to 10 x 14 into 12 x 16 cells.
SHAPES = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "J": ["..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "Q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".###.", "#...#", "#....", ".###.", "....#", "#...#", ".###."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    "Z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": ["####.", "....#", "....#", ".###.", "....#", "....#", "####."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    "5": ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    "6": [".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."],
    "7": ["#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."],
    "8": [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    "9": [".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."],
    ".": [".....", ".....", ".....", ".....", ".....", ".##..", ".##.."],
    ",": [".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."],
    "!": ["..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."],
    "?": [".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."],
    "-": [".....", ".....", ".....", ".###.", ".....", ".....", "....."],
    "'": ["..#..", "..#..", ".#...", ".....", ".....", ".....", "....."],
    ":": [".....", ".##..", ".##..", ".....", ".....", ".##..", ".##.."],
    "/": ["....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."],
    "(": ["...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."],
    ")": [".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."],
}
for ch, rows in SHAPES.items():
    assert len(rows) == 7 and all(len(r) == 5 and set(r) <= set(".#") for r in rows), ch


def double(rows):
    """Doubles a bitmap and fills the inner corner of every stair step, so that diagonals and
    round letters come out smooth; ink is only added, so square corners stay square."""
    h, w = len(rows), len(rows[0])

    def at(y, x):
        return 0 <= y < h and 0 <= x < w and rows[y][x] == "#"

    out = [[False] * (2 * w) for _ in range(2 * h)]
    for y in range(h):
        for x in range(w):
            p, up, right, left, down = at(y, x), at(y - 1, x), at(y, x + 1), at(y, x - 1), at(y + 1, x)
            out[2 * y][2 * x] = p or (up and left and not right and not down)
            out[2 * y][2 * x + 1] = p or (up and right and not left and not down)
            out[2 * y + 1][2 * x] = p or (down and left and not up and not right)
            out[2 * y + 1][2 * x + 1] = p or (down and right and not up and not left)
    return out


CELL_W, CELL_H = 12, 16
ORDER = "ABCDEFGHIJKLMNOPQRSTUVWXYZ" + "0123456789.,!?-':/()"
font = [0] * (W * H)
for n, ch in enumerate(ORDER):
    cx, cy = (n % 26) * CELL_W, (n // 26) * CELL_H
    for y, row in enumerate(double(SHAPES[ch])):
        for x, ink in enumerate(row):
            if ink:
                font[(cy + 1 + y) * W + cx + 1 + x] = 240 + min(7, y // 2)
write_png("font.png", W, H, font, palette_8)
for n, ch in enumerate(ORDER):
    print(f'"{ch}" = [{(n % 26) * CELL_W}, {(n // 26) * CELL_H}]')
