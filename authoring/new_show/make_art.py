#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the picture.png and font.png of the show that `retrace new` writes (indexed PNGs, no
libraries needed). Run it again only to start that art over: python3 make_art.py

The picture's palette: 1..40 the night sky, 64..79 a ring of sixteen colours around the moon
(the script's slot rotates it), 80..87 the moon's face (a second slot makes it glow), 96..103
the hills, 232..239 a spare copy of the gold ink (the script copies it back), 240..247 the
gold ink of the font.
"""
import math
import struct
import zlib

W, H = 320, 200
PIXEL_ASPECT = 1.2  # a mode 13h pixel is 1.2 times as tall as it is wide on the 4:3 screen


def write_png(path, width, height, pixels, palette):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(pixels[y * width:(y + 1) * width]) for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)))
        f.write(chunk(b"PLTE", b"".join(bytes(c) for c in palette)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def c8(v6):
    return max(0, min(255, round(v6 * 255 / 63)))


palette = [(0, 0, 0)] * 256
for i in range(1, 41):      # sky: near black at the top to dusky teal at the horizon
    t = (i - 1) / 39
    palette[i] = (c8(2 + 6 * t), c8(3 + 16 * t), c8(10 + 18 * t))
for i in range(64, 80):     # the ring: a wheel of colours
    a = (i - 64) / 16 * 2 * math.pi
    palette[i] = (c8(32 + 28 * math.cos(a)), c8(32 + 28 * math.cos(a - 2.094)), c8(32 + 28 * math.cos(a + 2.094)))
for i in range(80, 88):     # the moon: pale, brightest in the middle
    t = (i - 80) / 7
    palette[i] = (c8(60 - 22 * t), c8(60 - 20 * t), c8(54 - 12 * t))
for i in range(96, 104):    # the hills: dark blue-green
    t = (i - 96) / 7
    palette[i] = (c8(1 + 5 * t), c8(4 + 10 * t), c8(6 + 8 * t))
for i in range(8):          # the gold ink, bright at the top of a glyph, and its spare copy
    t = i / 7
    gold = (c8(63 - 18 * t), c8(54 - 28 * t), c8(18 - 14 * t))
    palette[240 + i] = palette[232 + i] = gold
palette[255] = (255, 255, 255)

MOON_X, MOON_Y = 232, 52
picture = [0] * (W * H)
for y in range(H):
    for x in range(W):
        v = 1 + min(39, y * 40 // 150)
        dx, dy = x - MOON_X, (y - MOON_Y) * PIXEL_ASPECT
        r = math.hypot(dx, dy)
        if r < 17:
            v = 80 + min(7, int(r * 8 / 17))
        elif r < 24:
            v = 64 + int((math.atan2(dy, dx) + math.pi) / (2 * math.pi) * 16) % 16
        hill = 150 + 12 * math.sin(x / 37.0) + 5 * math.sin(x / 11.0 + 2)
        if y >= hill:
            v = 96 + min(7, int((y - hill) / 4))
        picture[y * W + x] = v
write_png("picture.png", W, H, picture, palette)

# The same 5 x 7 letter shapes as the example show, drawn at their own size in 8 x 10 cells,
# one ink shade per row.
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
}
CELL_W, CELL_H = 8, 10
ORDER = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,!?-':"
FONT_H = 20
font = [0] * (W * FONT_H)
for n, ch in enumerate(ORDER):
    cx, cy = n % 40 * CELL_W, n // 40 * CELL_H
    for y, row in enumerate(SHAPES[ch]):
        for x, ink in enumerate(row):
            if ink == "#":
                font[(cy + 1 + y) * W + cx + 1 + x] = 240 + y
write_png("font.png", W, FONT_H, font, palette)
for n, ch in enumerate(ORDER):
    print(f'"{ch}" = [{n % 40 * CELL_W}, {n // 40 * CELL_H}]')
print(f'" " = [{(len(ORDER) % 40) * CELL_W}, {(len(ORDER) // 40) * CELL_H}]')
