#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Authoring aid: simulates the scroller over the picture and saves frames.

It reads picture.png, font.png, script.txt and path.txt the way the show uses
them (strip of 19 rows, speed 2, a glyph fetched every 8 frames, the strip
drawn opaque along the path) and writes PNG frames, for looking at the
content before the real builder and player are at hand.
Run: python3 preview.py OUTDIR FRAME [FRAME ...]
"""
import os
import re
import sys
import numpy as np
from PIL import Image

from glyphs import POSITIONS

HERE = os.path.dirname(os.path.abspath(__file__))
A = os.path.join(HERE, "..")
GW, GH, SPEED = 17, 19, 2

pic = Image.open(os.path.join(A, "picture.png"))
pal = np.array(pic.getpalette()[:768]).reshape(-1, 3)
picture = np.array(pic)
sheet = np.array(Image.open(os.path.join(A, "font.png"))).reshape(-1)
lines = open(os.path.join(A, "path.txt")).read().split()
assert lines[0] == "table"
path = [int(v) for v in lines[1:]]
text = open(os.path.join(A, "script.txt")).read().replace("\n", "")
text = text[:text.index("{restart}")]
script = text.encode("ascii")

offs = {}
for ch, (x, y) in POSITIONS.items():
    offs[ord(ch)] = y * 320 + x
    if ch.isalpha():
        offs[ord(ch.lower())] = y * 320 + x

N = len(path)
stride = N + GW
strip = np.zeros(stride * GH, np.uint8)
frame = picture.reshape(-1).copy()
pos = -1
phase = GW & 255
want = set(int(v) for v in sys.argv[2:])
os.makedirs(sys.argv[1], exist_ok=True)
rows = np.arange(GH)[:, None] * 320
cols = np.array(path)[None, :]
for f in range(max(want) + 1):
    if phase >= GW - 1:
        pos = (pos + 1) % len(script)
        b = script[pos]
        o = offs.get(b, 0)
        phase = 0
        for r in range(GH):
            strip[r * stride + N:r * stride + N + GW] = sheet[o + r * 320:o + r * 320 + GW]
    strip[:-SPEED] = strip[SPEED:].copy()
    phase = (phase + SPEED) & 255
    s2 = strip.reshape(GH, stride)[:, :N]
    for r in range(GH):
        frame[cols[0] + r * 320] = s2[r]
    if f in want:
        Image.fromarray(pal[frame.reshape(200, 320)].astype(np.uint8), "RGB").resize(
            (960, 600), Image.NEAREST).save(os.path.join(sys.argv[1], "f%04d.png" % f))
