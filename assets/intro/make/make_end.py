#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Authoring aid: draws ../end.bin (80 x 25 text screen, char/attribute pairs)
and ../end.txt (a UTF-8 preview of its characters).

The logo and the frame are drawn on a canvas of square "pixels", two per text
cell (upper and lower half), then turned into half-block characters with the
only attributes the screen may use: 04h 07h 08h 0Ch 0Fh 48h 77h 7Fh.
Rows 23 and 24 stay blank (spaces in 07h) for the DOS prompt.
Run: python3 make_end.py [preview.png]
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ALLOWED = {0x04, 0x07, 0x08, 0x0C, 0x0F, 0x48, 0x77, 0x7F}

LOGO_FONT = {   # on the cell grid, 5 rows tall, 2-cell stems
    "G": ["######", "##....", "##.###", "##..##", "######"],
    "L": ["##...", "##...", "##...", "##...", "#####"],
    "I": ["##", "##", "##", "##", "##"],
    "M": ["##...##", "###.###", "##.#.##", "##...##", "##...##"],
    "E": ["#####", "##...", "####.", "##...", "#####"],
    "R": ["#####.", "##..##", "#####.", "##.##.", "##..##"],
    "Q": ["######.", "##..##.", "##..##.", "##..##.", "#######"],
    "U": ["##..##", "##..##", "##..##", "##..##", "######"],
    "A": ["######", "##..##", "######", "##..##", "##..##"],
    "Y": ["##..##", "##..##", "######", "..##..", "..##.."],
}

cells = [[(0x20, 0x07) for _ in range(80)] for _ in range(25)]

# --- the panel: grey, lighter (white-dotted) towards the top, bevelled edges
P0, P1, PX0, PX1 = 1, 8, 2, 77          # rows P0..P1, columns PX0..PX1
for r in range(P0, P1 + 1):
    for c in range(PX0, PX1 + 1):
        if r == P0:
            cells[r][c] = (0xDF, 0x7F)      # white upper half: lit top edge
        elif r == P0 + 1:
            cells[r][c] = (0xB1, 0x7F)
        elif r == P0 + 2:
            cells[r][c] = (0xB0, 0x7F)
        else:
            cells[r][c] = (0x20, 0x77)
    cells[r][PX0] = (0xDD, 0x7F)            # white left half: lit left edge
for c in range(PX0 + 1, PX1 + 2):
    cells[P1 + 1][c] = (0xDF, 0x08)         # dark grey under the panel
for r in range(P0 + 1, P1 + 2):
    cells[r][PX1 + 1] = (0xDD, 0x08) if r <= P1 else (0xDF, 0x08)
cells[P0][PX1 + 1] = (0xDC, 0x08)
cells[P0][PX0] = (0xDF, 0x7F)

# --- the logo: red cells with a dark lower edge, and a dark grey extrusion
WORD = "GLIMMERQUAY"
widths = [len(LOGO_FONT[ch][0]) for ch in WORD]
total = sum(widths) + len(WORD) - 1
LX = PX0 + 1 + (PX1 - PX0 - 1 - total) // 2
LY = P0 + 2
ink = set()
x = LX
for ch in WORD:
    for r, line in enumerate(LOGO_FONT[ch]):
        for c, v in enumerate(line):
            if v == "#":
                ink.add((LY + r, x + c))
    x += len(LOGO_FONT[ch][0]) + 1
for (r, c) in ink:
    k = r - LY
    if k == 4:
        cells[r][c] = (0xDC, 0x48)          # red with a dark lower half
    elif k == 3:
        cells[r][c] = (0xB0, 0x48)          # red, lightly shaded
    else:
        cells[r][c] = (0x20, 0x48)


def text(row, col, s, attr):
    for i, ch in enumerate(s):
        cells[row][col + i] = (ord(ch) if isinstance(ch, str) else ch, attr)
        assert cells[row][col + i][0] < 256


def center(row, s, attr):
    text(row, (80 - len(s)) // 2, s, attr)


# an engraved plate on the panel's lowest row: white on grey
plate = " pack number seven "
pc = PX1 - 2 - len(plate)
text(P1, pc, plate, 0x7F)

# tagline under the panel
tag = "tools  \xfa  games  \xfa  tunes  \xfa  paint    from the Quillmoth Crew"
c0 = (80 - len(tag)) // 2
center(11, tag, 0x07)
for i, ch in enumerate(tag):
    if ch == "\xfa":
        text(11, c0 + i, [0xFA], 0x0C)
text(11, c0 + tag.index("Quillmoth Crew"), "Quillmoth Crew", 0x0F)
text(11, c0 - 4, [0xFE], 0x04)
text(11, c0 + len(tag) + 3, [0xFE], 0x04)

# credits box
BW = 52
bx = (80 - BW) // 2
top = [0xDA] + [0xC4] * (BW - 2) + [0xBF]
bot = [0xC0] + [0xC4] * (BW - 2) + [0xD9]
text(13, bx, top, 0x08)
title = " credits "
text(13, bx + (BW - len(title)) // 2, title, 0x0C)
credits = [
    ("intro code", "Tinlamp"),
    ("picture and font", "Mothwick"),
    ("tunes", "Gullnote"),
    ("words", "the whole crew"),
    ("tea", "far too much of it"),
]
for i, (what, who) in enumerate(credits):
    row = 14 + i
    text(row, bx, [0xB3], 0x08)
    text(row, bx + BW - 1, [0xB3], 0x08)
    text(row, bx + 3, what, 0x07)
    dots = BW - 6 - len(what) - len(who) - 2
    text(row, bx + 4 + len(what), [0xFA] * dots, 0x08)
    text(row, bx + BW - 3 - len(who), who, 0x0F)
text(19, bx, bot, 0x08)

# closing line
close = "thanks for watching - keep the lights on the water burning!"
center(21, close, 0x07)
text(21, (80 - len(close)) // 2 + close.index("thanks"), "thanks", 0x0C)
text(21, (80 - len(close)) // 2 - 3, [0xAF], 0x04)
text(21, (80 - len(close)) // 2 + len(close) + 2, [0xAE], 0x04)

# --- checks and output
for row in (23, 24):
    assert all(c == (0x20, 0x07) for c in cells[row])
data = bytearray()
for row in cells:
    for ch, attr in row:
        assert attr in ALLOWED, hex(attr)
        data += bytes([ch, attr])
assert len(data) == 4000
with open(os.path.join(HERE, "..", "end.bin"), "wb") as f:
    f.write(data)
used = sorted({a for row in cells for _, a in row})
print("attributes used:", " ".join("%02Xh" % a for a in used))

with open(os.path.join(HERE, "..", "end.txt"), "w", encoding="utf-8") as f:
    for row in cells:
        f.write(bytes(ch for ch, _ in row).decode("cp437").rstrip() + "\n")

if len(sys.argv) > 1:
    # a rough colour preview for reviewers (8 x 16 cells; letters in a TrueType face)
    from PIL import Image, ImageDraw, ImageFont
    CGA = {0: (0, 0, 0), 4: (170, 0, 0), 7: (170, 170, 170), 8: (85, 85, 85),
           12: (255, 85, 85), 15: (255, 255, 255)}
    img = Image.new("RGB", (640, 400))
    d = ImageDraw.Draw(img)
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 13)
    for r, row in enumerate(cells):
        for c, (ch, a) in enumerate(row):
            fg, bg = CGA[a & 15], CGA[(a >> 4) & 7]
            x, y = 8 * c, 16 * r
            d.rectangle([x, y, x + 7, y + 15], fill=bg)
            if ch == 0xDB:
                d.rectangle([x, y, x + 7, y + 15], fill=fg)
            elif ch == 0xDF:
                d.rectangle([x, y, x + 7, y + 7], fill=fg)
            elif ch == 0xDC:
                d.rectangle([x, y + 8, x + 7, y + 15], fill=fg)
            elif ch == 0xDD:
                d.rectangle([x, y, x + 3, y + 15], fill=fg)
            elif ch == 0xDE:
                d.rectangle([x + 4, y, x + 7, y + 15], fill=fg)
            elif ch in (0xB0, 0xB1, 0xB2):
                k = {0xB0: 4, 0xB1: 2, 0xB2: 1}[ch]
                for yy in range(16):
                    for xx in range(8):
                        if ((xx + 2 * yy) % k == 0) if k > 1 else ((xx + yy) % 4 != 0):
                            img.putpixel((x + xx, y + yy), fg)
            elif ch != 0x20:
                d.text((x, y + 1), bytes([ch]).decode("cp437"), font=font, fill=fg)
    img.save(sys.argv[1])
