#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the roster's artwork: the lamp-room picture with its palette, the glyph sheet, the
three lightning sprites and the name list.

The build does not run this: it builds roster.toml, which names the files this script writes
(picture.png, glyph_sheet.png, sprite1.png .. sprite3.png, names.txt); they are committed and
may be edited by hand. roster.toml itself (the glyph boxes) is what `retrace export roster`
writes and is not made here. Run this again only to start the artwork over:
/usr/bin/python3 make_artwork.py     Needs python3-pil and python3-numpy.
"""
import math
import os
import random

import numpy as np
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 320, 200

# --- Palette (6-bit DAC values) ---------------------------------------------------------------
pal = [(0, 0, 0)] * 256


def ramp(first, start, end, count):
    for i in range(count):
        t = i / (count - 1)
        pal[first + i] = tuple(int(round(a + (b - a) * t)) for a, b in zip(start, end))


STONE = 1      # 1..24 blue-grey stone, dark to light
WARM = 25      # 25..40 lamp-lit stone, dark to light
BRASS = 41     # 41..52 brass and copper
WOOD = 53      # 53..62 dark wood
IRON = 63      # 63..70 window iron
CITY = 71      # 71..78 far city silhouettes, night blue
CITYLIT = 79   # 79..82 lit windows far away
GREEN = 83     # 83..86 console lamps
RED = 87       # 87..90 console lamps
GLOW = 91      # 91..98 glow around the wall lamp
SCREEN = 99    # 99..106 console screens (green phosphor)

ramp(STONE, (3, 3, 5), (30, 30, 35), 24)
ramp(WARM, (6, 4, 3), (40, 32, 22), 16)
ramp(BRASS, (10, 6, 1), (52, 40, 14), 12)
ramp(WOOD, (5, 3, 2), (22, 13, 7), 10)
ramp(IRON, (2, 2, 3), (16, 17, 20), 8)
ramp(CITY, (2, 2, 6), (9, 9, 18), 8)
ramp(CITYLIT, (30, 24, 8), (54, 46, 20), 4)
ramp(GREEN, (4, 16, 6), (20, 60, 24), 4)
ramp(RED, (18, 3, 2), (60, 16, 10), 4)
ramp(GLOW, (14, 11, 8), (44, 38, 28), 8)
ramp(SCREEN, (1, 6, 3), (16, 44, 22), 8)

NIGHT = 107   # the sky in the slit window: not colour 0, so no name shows there
pal[NIGHT] = (1, 1, 4)
# Lightning in the night blues of the picture: a blue-white core in a violet-blue glow, bright
# enough to read as a flash against the black window, with no hue the picture lacks.
pal[112] = (50, 54, 63)   # lightning core
pal[163] = (17, 19, 38)   # lightning rim
# The lamp's glass (and the light it throws just around it) is colour 132, a grey that the
# flicker brightens to 133 for a frame; the warm stone next to it is matched to 132's
# brightness, so the glow looks even at rest and the whole of it flares together.
pal[132] = (18, 18, 18)
pal[133] = (22, 22, 22)
# Ink ramps of the font: each ink colour heads eight entries that darken to black.
ink_cyan = [(0, 27, 29), (0, 23, 24), (0, 19, 20), (0, 15, 16), (0, 11, 12), (0, 7, 7), (0, 3, 3), (0, 0, 0)]
ink_blue = [(14, 15, 28), (12, 12, 24), (9, 10, 19), (7, 8, 15), (5, 6, 11), (3, 3, 7), (1, 1, 3), (0, 0, 0)]
ink_pale = [(28, 28, 34), (24, 24, 29), (19, 19, 24), (15, 15, 19), (11, 11, 14), (7, 7, 9), (3, 3, 4), (0, 0, 0)]
for i in range(8):
    pal[192 + i] = ink_cyan[i]
    pal[200 + i] = ink_blue[i]
    pal[213 + i] = ink_pale[i]
# The guide-line ramp of the font sheet, toward pure blue.
for i in range(8):
    t = i / 7
    pal[232 + i] = (int(round(54 * (1 - t))), int(round(54 - 53 * t)), 63)

rng = np.random.default_rng(1994)
img = np.zeros((H, W), dtype=np.uint8)


def shade(base, count, value):
    return base + int(max(0, min(count - 1, round(value))))


# --- The hall: stone everywhere first ----------------------------------------------------------
noise = rng.normal(0.0, 1.0, (H, W))
for y in range(H):
    for x in range(W):
        img[y, x] = shade(STONE, 24, 6 + noise[y, x] * 1.2)


def stone_blocks(y0, y1, x0, x1, course, light, seed):
    """Ashlar: courses of blocks with mortar joints and a lit upper edge on each block."""
    r = random.Random(seed)
    y = y0
    row = 0
    while y < y1:
        h = course
        offset = r.randint(0, 30) + (row % 2) * 17
        x = x0 - offset
        while x < x1:
            bw = r.randint(24, 44)
            tone = light + r.uniform(-2.5, 2.5)
            for yy in range(y, min(y + h, y1)):
                for xx in range(max(x, x0), min(x + bw, x1)):
                    v = tone + noise[yy, xx] * 1.1
                    if yy == y or xx == x:
                        v = 1.5                    # mortar joint
                    elif yy == y + 1:
                        v += 2.5                   # lit top edge
                    elif yy == y + h - 1 or xx == x + bw - 1:
                        v -= 2.0                   # shadowed lower edge
                    img[yy, xx] = shade(STONE, 24, v)
            x += bw
        y += h
        row += 1


stone_blocks(0, 26, 0, 320, 9, 5.0, 1)       # vault wall, dim
stone_blocks(26, 55, 0, 320, 10, 8.0, 2)     # the lintel over the window
stone_blocks(55, 200, 0, 36, 12, 7.0, 3)     # left pier with the lamp
stone_blocks(55, 200, 284, 320, 12, 7.0, 4)  # right pier with the slit window

# Ceiling beams across the top.
for y in range(0, 7):
    for x in range(W):
        img[y, x] = shade(WOOD, 10, 2 + (6 - y) * 0.4 + noise[y, x] * 0.6)
for y in range(7, 9):
    img[y, :] = WOOD
for bx in range(8, 320, 52):
    for y in range(0, 24):
        for x in range(bx, bx + 10):
            if x < W:
                v = 3 + (x - bx) * 0.45 - y * 0.05 + noise[y, x] * 0.5
                img[y, x] = shade(WOOD, 10, v)
    for x in range(bx - 2, min(bx + 12, W)):
        if x >= 0:
            img[24, x] = WOOD
            img[25, x] = WOOD

# A brass plate on the lintel with rivets, the crew's name engraved in it.
PLATE_TEXT = "THE LAMP ROOM"
LETTERS = {   # 5 x 7 capitals, rows top to bottom
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    " ": ["....."] * 7,
}
PX0, PX1, PY0, PY1 = 110, 210, 31, 47    # plate columns PX0..PX1-1, rows PY0..PY1-1
for y in range(PY0, PY1):
    for x in range(PX0, PX1):
        edge = y in (PY0, PY1 - 1) or x in (PX0, PX1 - 1)
        v = 3 if edge else 6 + (PY1 - 1 - y) * 0.25 + noise[y, x] * 0.5
        img[y, x] = shade(BRASS, 12, v)
for (rx, ry) in ((PX0 + 4, 35), (PX1 - 5, 35), (PX0 + 4, 42), (PX1 - 5, 42)):
    img[ry, rx] = BRASS + 11
    img[ry + 1, rx] = BRASS + 4
groove = np.zeros((H, W), dtype=bool)
text_w = 6 * len(PLATE_TEXT) - 1
tx, ty = PX0 + (PX1 - PX0 - text_w) // 2, 36
for n, ch in enumerate(PLATE_TEXT):
    for row, bits in enumerate(LETTERS[ch]):
        for col, bit in enumerate(bits):
            if bit == "#":
                groove[ty + row, tx + 6 * n + col] = True
for y in range(PY0 + 1, PY1 - 1):      # a fine engraved border inside the rim
    for x in range(PX0 + 1, PX1 - 1):
        if (y in (PY0 + 2, PY1 - 3) and PX0 + 8 <= x < PX1 - 8) or \
           (x in (PX0 + 8, PX1 - 9) and PY0 + 2 <= y <= PY1 - 3):
            groove[y, x] = True
# Light from the upper left: a groove is dark, and the brass just below and right of it
# catches the light on the groove's far wall.
for y in range(H):
    for x in range(W):
        if groove[y, x]:
            img[y, x] = BRASS + 1
        elif groove[y - 1, x] or groove[y, x - 1]:
            img[y, x] = BRASS + 10

# --- The window: colour 0 is the night behind it, where the names pass -------------------------
# The names are centred on the screen, so the opening is too: 36 columns of pier either side.
WX0, WX1 = 36, 284          # opening, columns WX0..WX1-1
WY0, WY1 = 55, 159          # rows WY0..WY1-1
img[WY0:WY1, WX0:WX1] = 0

# Iron frame: a heavy outer frame, its inner edge lit.
for y in range(WY0 - 3, WY1 + 2):
    for x in range(WX0 - 3, WX1 + 3):
        inside = WY0 <= y < WY1 and WX0 <= x < WX1
        if inside or not (0 <= x < W):
            continue
        d = min(abs(x - (WX0 - 1)), abs(x - WX1), abs(y - (WY0 - 1)), abs(y - WY1))
        img[y, x] = IRON + (6 if d == 0 else 3 if d == 1 else 1)

# A narrow arched slit in the right pier, where the third bolt strikes. Its sky is NIGHT, not
# colour 0: the names never reach it, and the see-through area stays centred.
SX0, SX1, SY1 = 290, 311, 135           # columns SX0..SX1-1, straight sides down to row SY1-1
SCX, SR = (SX0 + SX1 - 1) / 2, (SX1 - SX0) / 2
SY_SPRING = 54                          # where the arch springs from the sides
for y in range(SY_SPRING - 14, SY1 + 2):
    for x in range(SX0 - 2, SX1 + 2):
        # distance from the slit's outline in screen units (a pixel is 1.2 times as tall as wide)
        if y >= SY_SPRING:
            inside = SX0 <= x < SX1 and y < SY1
            ring = not inside and SX0 - 2 <= x < SX1 + 2 and y < SY1 + 2
        else:
            d = math.hypot(x - SCX, (y - SY_SPRING) * 1.2)
            inside = d <= SR
            ring = not inside and d <= SR + 2
        if inside:
            img[y, x] = NIGHT
        elif ring:
            img[y, x] = IRON + 3
for y in range(SY1, SY1 + 2):           # its sill
    for x in range(SX0 - 3, SX1 + 3):
        img[y, x] = BRASS + (8 if y == SY1 else 3)

# The far city: towers standing up from the bottom of the opening, mostly below row 150, so a
# rising name comes out from behind them.
r = random.Random(7)
x = WX0
towers = []
while x < WX1:
    tw = r.randint(7, 19)
    top = r.randint(146, 156)
    if r.random() < 0.18:
        top = r.randint(139, 145)   # a few taller ones
    towers.append((x, min(x + tw, WX1), top))
    x += tw + r.choice((0, 0, 1, 2, 3))
for (tx0, tx1, top) in towers:
    tone = r.randint(1, 4)
    for y in range(top, WY1):
        for xx in range(tx0, tx1):
            img[y, xx] = CITY + tone
    for xx in range(tx0, tx1):
        img[top, xx] = CITY + tone + 2          # moonlit roof edge
    if tx1 - tx0 >= 9 and r.random() < 0.6:    # a mast
        mx = (tx0 + tx1) // 2
        for y in range(top - 4, top):
            img[y, mx] = CITY + 5
        img[top - 5, mx] = RED + 3
    for y in range(top + 2, WY1 - 1, 3):       # lit windows
        for xx in range(tx0 + 1, tx1 - 1, 3):
            if r.random() < 0.22:
                img[y, xx] = CITYLIT + r.randint(0, 3)

# A few stars in the top corners, clear of the names' path.
for _ in range(26):
    sx = r.choice((r.randint(WX0 + 2, 62), r.randint(WX1 - 28, WX1 - 2)))
    sy = r.randint(WY0 + 2, 128)
    img[sy, sx] = STONE + r.randint(14, 23)
for (sx, sy) in ((295, 62), (305, 81), (298, 104), (303, 123)):   # and a few in the slit
    img[sy, sx] = STONE + r.randint(12, 20)

# --- The lamp on the left pier: a round grey glass globe (colour 132) in a brass frame ---------
# The flicker brightens colour 132 alone, and only rows 41..64 may hold it. So the glass fills
# those rows and is the brightest thing around it: the stone it lights stays darker, and the
# light it throws just beside it is a dither of 132 in that stone, which flares with the glass.
LX, LY = 17.0, 52.5            # centre of the glass
GRY = 11.6                     # its half height in rows: rows 41..64
GRX = GRY * 1.2                # and in columns: a pixel is 1.2 times as tall as it is wide
BAYER = np.array([[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]) / 16 + 1 / 32
LAMP_WARM = 6                  # the warm-stone step right next to the glass


def lamp_distance(x, y):
    """Distance from the glass's outline in screen units (a pixel is 1.2 times as tall as wide)."""
    e = math.hypot((x - LX) / GRX, (y - LY) / GRY)
    return max(0.0, (e - 1.0) * GRX)


for y in range(10, 100):
    for x in range(0, 90):
        if not (STONE <= img[y, x] < STONE + 24):
            continue
        d = lamp_distance(x, y)
        w = math.exp(-d / 11.0)          # how much of the lamp's light reaches this stone
        if w > 0.7 * BAYER[y % 4, x % 4] + 0.04:
            stone = (img[y, x] - STONE) * 0.5    # the same brightness on the warm ramp
            img[y, x] = shade(WARM, 16, stone + (LAMP_WARM - stone) * w ** 0.8)
        taper = math.sin(math.pi * (y - 40.5) / 24.5) if 41 <= y <= 64 else 0.0
        if taper > 0 and 0.5 * math.exp(-d / 5.0) * taper > BAYER[y % 4, x % 4]:
            img[y, x] = 132
for y in range(41, 65):
    for x in range(0, 36):
        if ((x - LX) / GRX) ** 2 + ((y - LY) / GRY) ** 2 <= 1.0:
            img[y, x] = 132
for y in range(38, 68):            # brass rim around the glass, in the glass's shadow
    for x in range(0, 36):
        e = math.hypot((x - LX) / (GRX + 1.2), (y - LY) / (GRY + 1.0))
        if img[y, x] != 132 and e <= 1.0:
            img[y, x] = BRASS + (3 if x < LX else 2)
for x in range(int(LX) - 5, int(LX) + 6):    # brass cap and foot
    img[38, x] = BRASS + 4
    img[39, x] = BRASS + 3
    img[40, x] = BRASS + 1
    img[65, x] = BRASS + 3
    img[66, x] = BRASS + 1
for y in range(28, 38):            # the bracket from the pier
    img[y, int(LX)] = BRASS + 5
    img[y, int(LX) + 1] = BRASS + 2
for x in range(3, int(LX) + 1):
    img[28, x] = BRASS + 5
    img[29, x] = BRASS + 2
# Two curved wires of the cage over the glass, so it reads as a globe.
for y in range(42, 64):
    half = 0.62 * GRX * math.sqrt(max(0.0, 1 - ((y - LY) / GRY) ** 2))
    for x in (int(round(LX - half)), int(round(LX + half))):
        img[y, x] = BRASS + 2
# The flame inside: a small warm tongue on a wick, in the middle of the glass.
FLAME = {56: (0, 0), 55: (-1, 1), 54: (-1, 1), 53: (-1, 1), 52: (0, 0), 51: (0, 0), 50: (0, 0)}
for fy, (a, b) in FLAME.items():
    for fx in range(int(LX) + a, int(LX) + b + 1):
        img[fy, fx] = GLOW + (7 if fx == int(LX) and 52 <= fy <= 55 else 4)
img[57, int(LX)] = BRASS + 1       # the wick's holder
img[58, int(LX) - 1:int(LX) + 2] = BRASS + 2

# --- The console under the window ----------------------------------------------------------------
for y in range(WY1 + 2, H):
    for x in range(W):
        img[y, x] = shade(WOOD, 10, 3 + noise[y, x] * 0.5)
# desk top: brass rail and a lit wooden edge
for x in range(W):
    img[WY1 + 2, x] = BRASS + 10
    img[WY1 + 3, x] = BRASS + 6
    img[WY1 + 4, x] = BRASS + 2
    for y in range(WY1 + 5, WY1 + 10):
        img[y, x] = shade(WOOD, 10, 8 - (y - WY1 - 5) * 0.9 + noise[y, x] * 0.3)
# panels with dials, lamps and small screens
r = random.Random(11)
px = 6
while px < W - 30:
    pw = min(r.randint(34, 52), W - 4 - px)
    py0, py1 = 171, 196
    for y in range(py0, py1):
        for x in range(px, min(px + pw, W - 4)):
            edge = y in (py0, py1 - 1) or x in (px, px + pw - 1)
            img[y, x] = IRON + (5 if edge else 2)
    kind = r.randint(0, 2)
    cx = px + pw // 2
    if kind == 0:      # a round dial with a needle
        for y in range(py0 + 3, py1 - 3):
            for x in range(px + 3, px + pw - 3):
                d = math.hypot(x - cx, (y - 183) * 1.2)   # round on the 4:3 screen
                if d <= 9.5:
                    img[y, x] = BRASS + (11 if d > 8.5 else 3)
        ang = r.uniform(-2.4, -0.7)
        for t in range(0, 9):
            img[int(round(183 + math.sin(ang) * t / 1.2)), int(round(cx + math.cos(ang) * t))] = RED + 3
    elif kind == 1:    # a phosphor screen with a trace
        for y in range(py0 + 4, py1 - 4):
            for x in range(px + 4, px + pw - 4):
                img[y, x] = SCREEN + 1
        for x in range(px + 5, px + pw - 5):
            y = int(round(183 + 4 * math.sin((x - px) * 0.45)))
            img[y, x] = SCREEN + 7
            img[y + 1, x] = SCREEN + 4
    else:              # rows of lamps and switches
        for row, yy in enumerate((176, 182, 188)):
            for x in range(px + 5, px + pw - 5, 6):
                col = GREEN if r.random() < 0.6 else RED
                img[yy, x] = col + 3
                img[yy, x + 1] = col + 2
                img[yy + 1, x] = col + 1
                img[yy + 1, x + 1] = col
    px += pw + r.randint(3, 8)

# A pipe from the lamp's foot down the left pier to the console.
for y in range(67, WY1 + 2):
    for x, v in ((15, 6), (16, 9), (17, 7), (18, 4)):
        img[y, x] = BRASS + v
for y in range(74, WY1 + 2, 14):
    for x in range(14, 20):
        img[y, x] = BRASS + 11
        img[y + 1, x] = BRASS + 2

assert not (img[41:65] == 132).sum() == 0
assert (img == 132)[:41].sum() == 0 and (img == 132)[65:].sum() == 0

# --- Save the picture as an indexed PNG whose palette is the roster palette --------------------
def to8(v):
    return (v << 2) | (v >> 4)


png = Image.fromarray(img, mode="P")
flat = []
for (rr, gg, bb) in pal:
    flat += [to8(rr), to8(gg), to8(bb)]
png.putpalette(flat)
png.save(os.path.join(HERE, "picture.png"), optimize=False)

# --- The font -----------------------------------------------------------------------------------
WIDTHS = [8, 6, 13, 14, 13, 13, 4, 7, 7, 11, 10, 8, 7, 6, 9, 19, 10, 11, 10, 15, 11, 13, 12, 13, 12, 5, 5, 9, 6,
          9, 11, 14, 15, 13, 15, 16, 11, 11, 17, 14, 8, 15, 14, 10, 16, 16, 18, 13, 16, 13, 13,
          12, 12, 18, 27, 18, 18, 14, 4, 10, 4, 6, 12, 5]
assert len(WIDTHS) == 64


def arc(cx, cy, rx, ry, a0, a1, steps=28):
    pts = []
    for i in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * i / steps)
        pts.append((cx + rx * math.cos(a), cy - ry * math.sin(a)))
    return pts


def ellipse(cx=0.5, cy=0.5, rx=0.5, ry=0.5):
    return arc(cx, cy, rx, ry, 0, 360, 40)


DOT = "dot"
# Strokes in a unit box: u across the glyph's ink, v from cap top (0) to baseline (1).
G = {
    '!': [[(0.5, 0), (0.5, 0.66)], (DOT, 0.5, 1)],
    '"': [[(0.0, 0), (0.0, 0.25)], [(1.0, 0), (1.0, 0.25)]],
    '#': [[(0.4, 0.05), (0.25, 0.95)], [(0.8, 0.05), (0.65, 0.95)], [(0, 0.33), (1, 0.33)], [(0, 0.67), (1, 0.67)]],
    '$': [[(0.95, 0.18), (0.75, 0.08), (0.25, 0.08), (0.05, 0.2), (0.05, 0.38), (0.25, 0.48), (0.75, 0.52),
           (0.95, 0.62), (0.95, 0.8), (0.75, 0.92), (0.25, 0.92), (0.05, 0.82)], [(0.5, -0.05), (0.5, 1.05)]],
    '%': [[(1, 0), (0, 1)], ellipse(0.15, 0.13, 0.15, 0.13), ellipse(0.85, 0.87, 0.15, 0.13)],
    '&': [[(1, 1), (0.25, 0.38), (0.2, 0.12), (0.4, 0), (0.6, 0.08), (0.62, 0.28), (0.05, 0.62), (0, 0.85),
           (0.2, 1), (0.6, 1), (0.95, 0.6)]],
    "'": [[(0.5, 0), (0.5, 0.25)]],
    '(': [[(1, 0), (0.35, 0.2), (0.1, 0.5), (0.35, 0.8), (1, 1)]],
    ')': [[(0, 0), (0.65, 0.2), (0.9, 0.5), (0.65, 0.8), (0, 1)]],
    '*': [[(0.5, 0.05), (0.5, 0.55)], [(0.05, 0.15), (0.95, 0.45)], [(0.95, 0.15), (0.05, 0.45)]],
    '+': [[(0.5, 0.3), (0.5, 0.85)], [(0, 0.575), (1, 0.575)]],
    ',': [[(0.7, 0.88), (0.7, 1.0), (0.25, 1.15)]],
    '-': [[(0, 0.58), (1, 0.58)]],
    '.': [(DOT, 0.5, 1)],
    '/': [[(1, 0), (0, 1)]],
    '0': [ellipse(), [(0.78, 0.14), (0.22, 0.86)]],
    '1': [[(0.05, 0.22), (0.6, 0), (0.6, 1)], [(0.05, 1), (1, 1)]],
    '2': [[(0, 0.18), (0.2, 0), (0.8, 0), (1, 0.16), (1, 0.38), (0, 1), (1, 1)]],
    '3': [[(0, 0.1), (0.2, 0), (0.8, 0), (1, 0.12), (1, 0.34), (0.78, 0.47), (0.3, 0.47)],
          [(0.78, 0.47), (1, 0.6), (1, 0.88), (0.8, 1), (0.2, 1), (0, 0.9)]],
    '4': [[(0.78, 1), (0.78, 0), (0, 0.7), (1, 0.7)]],
    '5': [[(1, 0), (0, 0), (0, 0.45), (0.75, 0.45), (1, 0.6), (1, 0.87), (0.8, 1), (0.2, 1), (0, 0.9)]],
    '6': [[(0.9, 0), (0.4, 0), (0, 0.4), (0, 0.85), (0.2, 1), (0.8, 1), (1, 0.85), (1, 0.62), (0.8, 0.48), (0, 0.48)]],
    '7': [[(0, 0), (1, 0), (0.35, 1)]],
    '8': [ellipse(0.5, 0.24, 0.42, 0.24), ellipse(0.5, 0.74, 0.5, 0.26)],
    '9': [[(0.1, 1), (0.6, 1), (1, 0.6), (1, 0.15), (0.8, 0), (0.2, 0), (0, 0.15), (0, 0.38), (0.2, 0.52), (1, 0.52)]],
    ':': [(DOT, 0.5, 0.38), (DOT, 0.5, 1)],
    ';': [(DOT, 0.5, 0.38), [(0.6, 0.88), (0.6, 1.0), (0.1, 1.15)]],
    '<': [[(1, 0.2), (0, 0.55), (1, 0.9)]],
    '=': [[(0, 0.42), (1, 0.42)], [(0, 0.72), (1, 0.72)]],
    '>': [[(0, 0.2), (1, 0.55), (0, 0.9)]],
    '?': [[(0, 0.15), (0.2, 0), (0.8, 0), (1, 0.15), (1, 0.35), (0.5, 0.55), (0.5, 0.7)], (DOT, 0.5, 1)],
    '@': [arc(0.5, 0.5, 0.5, 0.5, -40, 300, 40), ellipse(0.55, 0.5, 0.2, 0.2), [(0.75, 0.3), (0.75, 0.62), (0.95, 0.68)]],
    'A': [[(0, 1), (0.5, 0), (1, 1)], [(0.22, 0.64), (0.78, 0.64)]],
    'B': [[(0, 0), (0, 1)], [(0, 0), (0.7, 0), (0.93, 0.12), (0.93, 0.35), (0.7, 0.47), (0, 0.47)],
          [(0, 0.47), (0.75, 0.47), (1, 0.6), (1, 0.87), (0.75, 1), (0, 1)]],
    'C': [arc(0.55, 0.5, 0.55, 0.5, 45, 315)],
    'D': [[(0, 0), (0, 1)], [(0, 0), (0.55, 0), (0.9, 0.15), (1, 0.5), (0.9, 0.85), (0.55, 1), (0, 1)]],
    'E': [[(1, 0), (0, 0), (0, 1), (1, 1)], [(0, 0.48), (0.8, 0.48)]],
    'F': [[(1, 0), (0, 0), (0, 1)], [(0, 0.48), (0.8, 0.48)]],
    'G': [arc(0.5, 0.5, 0.5, 0.5, 45, 325), [(0.55, 0.56), (1, 0.56), (1, 0.85)]],
    'H': [[(0, 0), (0, 1)], [(1, 0), (1, 1)], [(0, 0.48), (1, 0.48)]],
    'I': [[(0, 0), (1, 0)], [(0.5, 0), (0.5, 1)], [(0, 1), (1, 1)]],
    'J': [[(0.25, 0), (1, 0)], [(0.78, 0), (0.78, 0.8), (0.58, 1), (0.2, 1), (0, 0.82)]],
    'K': [[(0, 0), (0, 1)], [(1, 0), (0, 0.6)], [(0.32, 0.4), (1, 1)]],
    'L': [[(0, 0), (0, 1), (1, 1)]],
    'M': [[(0, 1), (0, 0), (0.5, 0.62), (1, 0), (1, 1)]],
    'N': [[(0, 1), (0, 0), (1, 1), (1, 0)]],
    'O': [ellipse()],
    'P': [[(0, 1), (0, 0), (0.75, 0), (1, 0.13), (1, 0.4), (0.75, 0.53), (0, 0.53)]],
    'Q': [ellipse(0.5, 0.47, 0.5, 0.47), [(0.58, 0.72), (1, 1.02)]],
    'R': [[(0, 1), (0, 0), (0.75, 0), (1, 0.13), (1, 0.38), (0.75, 0.51), (0, 0.51)], [(0.45, 0.51), (1, 1)]],
    'S': [[(1, 0.12), (0.8, 0), (0.2, 0), (0, 0.12), (0, 0.36), (0.2, 0.47), (0.8, 0.53), (1, 0.64), (1, 0.88),
           (0.8, 1), (0.2, 1), (0, 0.88)]],
    'T': [[(0, 0), (1, 0)], [(0.5, 0), (0.5, 1)]],
    'U': [[(0, 0), (0, 0.78), (0.22, 1), (0.78, 1), (1, 0.78), (1, 0)]],
    'V': [[(0, 0), (0.5, 1), (1, 0)]],
    'W': [[(0, 0), (0.24, 1), (0.5, 0.28), (0.76, 1), (1, 0)]],
    'X': [[(0, 0), (1, 1)], [(1, 0), (0, 1)]],
    'Y': [[(0, 0), (0.5, 0.52), (1, 0)], [(0.5, 0.52), (0.5, 1)]],
    'Z': [[(0, 0), (1, 0), (0, 1), (1, 1)]],
    '[': [[(1, -0.02), (0, -0.02), (0, 1.02), (1, 1.02)]],
    '\\': [[(0, 0), (1, 1)]],
    ']': [[(0, -0.02), (1, -0.02), (1, 1.02), (0, 1.02)]],
    '^': [[(0, 0.3), (0.5, 0), (1, 0.3)]],
    '_': [[(0, 1.1), (1, 1.1)]],
    '`': [[(0.1, 0), (0.9, 0.2)]],
}
THIN = set("\"'[]`^=(),.;:!")
SS = 8  # supersampling


def draw_glyph(ch, width):
    ink_w = width - 1          # the box's last column stays empty
    stroke = {'"': 1.4, '#': 2.0}.get(ch, 2.2 if ch in THIN or ink_w <= 5 else 3.0)
    top, bottom = 1.0, 20.0    # cap height: rows 1..19
    half = stroke / 2
    l, r_ = half, ink_w - half
    t, b = top + half, bottom - half
    im = Image.new("L", (width * SS, 21 * SS), 0)
    d = ImageDraw.Draw(im)

    def pt(u, v):
        return ((l + u * (r_ - l)) * SS, (t + v * (b - t)) * SS)

    for item in G[ch]:
        if isinstance(item, tuple) and item[0] == DOT:
            x, y = pt(item[1], item[2])
            s = stroke * SS / 2 * 1.15
            d.rectangle([x - s, y - s, x + s, y + s], fill=255)
            continue
        pts = [pt(u, v) for (u, v) in item]
        wpx = int(round(stroke * SS))
        d.line(pts, fill=255, width=wpx, joint="curve")
        for (x, y) in (pts[0], pts[-1]):
            d.ellipse([x - wpx / 2, y - wpx / 2, x + wpx / 2, y + wpx / 2], fill=255)
    a = np.asarray(im, dtype=np.float32).reshape(21, SS, width, SS).mean(axis=(1, 3))
    out = a >= 110
    out[:, width - 1] = False
    return out


# The sheet: three bands of 21 rows, the boxes left to right with one empty column between
# them, a guide line of colour 232 under each band; 72 rows and 12 bytes of the roster's sheet,
# stored as 73 whole rows (roster.toml's sheet_bytes leaves out the rest of the last one).
BANDS = [(33, 61, 0), (62, 83, 22), (84, 96, 44)]
GUIDE_ROWS = (21, 43, 65)
sheet = np.zeros((73, W), dtype=np.uint8)
for row in GUIDE_ROWS:
    sheet[row, :] = 232
for first, last, top in BANDS:
    x = 0
    for code in range(first, last + 1):
        width = WIDTHS[code - 33]
        art = draw_glyph(chr(code), width)
        for r in range(21):
            ink = 192 if r < 10 else 213 if r == 10 else 200   # heads of the three ink ramps
            sheet[top + r, x:x + width][art[r]] = ink
        x += width + 1


def save_indexed(pixels, name):
    out = Image.fromarray(pixels, mode="P")
    out.putpalette(flat)
    out.save(os.path.join(HERE, name), optimize=False)


save_indexed(sheet, "glyph_sheet.png")

# --- Lightning sprites --------------------------------------------------------------------------
def bolt(width, height, seed, start, branches):
    rnd = random.Random(seed)
    core = np.zeros((height, width), dtype=bool)

    def path(x, y, dx_bias, length, thick):
        pts = [(x, y)]
        while y < height - 1 and length > 0:
            step = rnd.randint(3, 7)
            ny = min(height - 1, y + step)
            nx = int(round(x + rnd.choice((-1, 1)) * rnd.randint(1, 5) + dx_bias * step))
            nx = max(2, min(width - 3, nx))
            pts.append((nx, ny))
            x, y = nx, ny
            length -= step
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            n = max(abs(x1 - x0), abs(y1 - y0), 1)
            for i in range(n + 1):
                px = int(round(x0 + (x1 - x0) * i / n))
                py = int(round(y0 + (y1 - y0) * i / n))
                for tx in range(thick):
                    if 0 <= px + tx < width:
                        core[py, px + tx] = True
        return pts

    main = path(start[0], start[1], start[2], height, 2)
    for (at, bias, length) in branches:
        bx, by = main[min(at, len(main) - 1)]
        path(bx, by, bias, length, 1)
    rim = np.zeros_like(core)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            rim |= np.roll(np.roll(core, dy, 0), dx, 1)
    rim &= ~core
    rows = []
    for y in range(height):
        rows.append("".join("@" if core[y, x] else "+" if rim[y, x] else "." for x in range(width)))
    return rows


sprites = [
    bolt(62, 47, 3, (8, 0, 1.1), [(2, 0.2, 20), (4, 2.0, 18)]),
    bolt(29, 58, 5, (14, 0, 0.0), [(3, -1.0, 16), (6, 1.0, 14)]),
    bolt(18, 78, 9, (9, 0, 0.0), [(5, -0.6, 18), (9, 0.6, 14)]),
]
for n, rows in enumerate(sprites, 1):
    colours = {"@": 112, "+": 163, ".": 0}   # core, rim, transparent
    save_indexed(np.array([[colours[c] for c in row] for row in rows], dtype=np.uint8), f"sprite{n}.png")

# --- Names ------------------------------------------------------------------------------------
names = ["THE LAMP ROOM", "BRASSWIRE", "MOTH 77", "KESTRELINE", "OLD VELLUM", "ZINC/TALLOW",
         "DRIFTCOIL", "UMBERHAND", "QUARTZ OWL", "FERNLATCH 3", "GLIMMERJACK", "SOOTFALL"]
with open(os.path.join(HERE, "names.txt"), "w") as f:
    f.write("\n".join(names) + "\n")
for n in names:
    total = sum(WIDTHS[ord(c) - 33] if 33 <= ord(c) <= 96 else 10 for c in n)
    print(f"{n:16s} {len(n):3d} chars {total:4d} px")
