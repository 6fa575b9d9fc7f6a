#!/usr/bin/env python3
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

picture = [0] * (W * H)
for y in range(H):
    for x in range(W):
        if y < 120:
            v = 1 + min(62, y * 62 // 119)
        else:
            v = 160 + ((y - 120) // 3 + x // 40) % 16
        hill = 110 + 14 * math.sin(x / 31.0) + 6 * math.sin(x / 9.0 + 1)
        if 100 <= y < 120 and y >= hill:
            v = 64 + min(31, int((y - hill) * 3))
        dx, dy = x - 230, y - 70
        r = math.hypot(dx, dy)
        if r < 22:
            v = 120 + min(15, int(r * 15 / 22))
        elif r < 30:
            v = 100 + int((math.atan2(dy, dx) + math.pi) / (2 * math.pi) * 16) % 16
        picture[y * W + x] = v
write_png("picture.png", W, H, picture, palette_8)

# 5 x 7 letter shapes, drawn twice their size into 12 x 16 cells.
SHAPES = {
    "A": ".###.#...##...#######...##...##...#", "B": "####.#...#####.#...##...##...#####.",
    "C": ".####.#...##....#....#.....#.....####", "D": "####.#...##...##...##...##...#####.",
    "E": "######....####.#....#....#....#####", "F": "######....####.#....#....#....#....",
    "G": ".#####....#..####...##...##...#.###.", "H": "#...##...#######...##...##...##...#",
    "I": "#####..#....#....#....#....#..#####", "J": "....#....#....#....##...##...#.###.",
    "K": "#...##..#.###..#..#.#...##...##...#", "L": "#....#....#....#....#....#....#####",
    "M": "#...###.###.#.##...##...##...##...#", "N": "#...###..##.#.##..###...##...##...#",
    "O": ".###.#...##...##...##...##...#.###.", "P": "####.#...##...#####.#....#....#....",
    "Q": ".###.#...##...##...##.#.##..#..##.#", "R": "####.#...##...#####.#..#.#...##...#",
    "S": ".#####.....###......#....#....#####.", "T": "#####..#....#....#....#....#....#..",
    "U": "#...##...##...##...##...##...#.###.", "V": "#...##...##...##...#.#.#..#.#...#..",
    "W": "#...##...##...##.#.##.#.###.###...#", "X": "#...#.#.#...#...#.#.#...##...##...#",
    "Y": "#...#.#.#...#....#....#....#....#..", "Z": "#####....#...#...#...#...#....#####",
    "0": ".###.#..###.#.###..##...##...#.###.", "1": "..#..##....#....#....#....#...###.",
    "2": ".###.#...#....#...#...#...#....#####", "3": "####.....#....#.###.....#....#####.",
    "4": "#...##...##...######....#....#....#", "5": "######....####.....#....#....#####.",
    "6": ".###.#....####.#...##...##...#.###.", "7": "#####....#...#...#....#....#....#..",
    "8": ".###.#...##...#.###.#...##...#.###.", "9": ".###.#...##...#.####....#....#.###.",
    ".": "..............................##...", ",": ".........................##...#..#..",
    "!": "..#....#....#....#....#.........#..", "?": ".###.#...#....#...#...#.........#..",
    "-": "...............###...............", "'": "..#....#...#........................",
    ":": "...........##..........##..........", "/": "....#....#...#...#...#...#....#....",
    "(": "...#...#...#....#....#.....#.....#.", ")": ".#.....#.....#....#....#...#...#...",
}
CELL_W, CELL_H = 12, 16
ORDER = "ABCDEFGHIJKLMNOPQRSTUVWXYZ" + "0123456789.,!?-':/()"
font = [0] * (W * H)
for n, ch in enumerate(ORDER):
    shape = SHAPES[ch].ljust(35, ".")[:35]
    cx, cy = (n % 26) * CELL_W, (n // 26) * CELL_H
    for row in range(7):
        for col in range(5):
            if shape[row * 5 + col] == "#":
                for sy in range(2):
                    for sx in range(2):
                        y = cy + 1 + row * 2 + sy
                        font[y * W + cx + 1 + col * 2 + sx] = 240 + min(7, (row * 2 + sy) // 2)
write_png("font.png", W, H, font, palette_8)
for n, ch in enumerate(ORDER):
    print(f'"{ch}" = [{(n % 26) * CELL_W}, {(n // 26) * CELL_H}]')
