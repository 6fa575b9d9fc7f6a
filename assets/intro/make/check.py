#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Authoring aid: checks the shipped intro sources against their limits.
Run: python3 check.py   (prints OK lines, stops at the first failure)
"""
import os
import re
import string
import tomllib
import numpy as np
from PIL import Image

A = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def ok(msg):
    print("OK  " + msg)


show = tomllib.load(open(os.path.join(A, "show.toml"), "rb"))
b = show["author"]
assert len(b) <= 17 and all(32 <= ord(c) < 127 for c in b)
e, s = show["effects"], show["scroller"]
assert (e["pre"], e["intro"], e["exit"], e["slide_in_step"], e["slide_out_step"]) == (1, 1, 1, 1, 1)
assert (s["speed"], s["glyph_width"], s["glyph_height"]) == (2, 17, 19)
assert show["exit"]["text"] == "\n\r" * 23
ok("show.toml settings, author %r, exit text 23 x LF CR" % b)

# picture
pic = Image.open(os.path.join(A, "picture.png"))
assert pic.size == (320, 200) and pic.mode == "P"
pal = np.array(pic.getpalette()[:768]).reshape(-1, 3)
assert len(pal) == 256
px = np.array(pic)
assert px.min() >= 1 and px.max() <= 234, (px.min(), px.max())
assert tuple(pal[0]) == (0, 0, 0) and tuple(pal[255] >> 2) == (63, 63, 63)
assert (pal % 4 == 0).all()
ok("picture.png 320x200 indexed, colours %d..%d (%d used), entry 0 black, 255 white, "
   "all entries multiples of 4" % (px.min(), px.max(), len(np.unique(px))))

# font
font = Image.open(os.path.join(A, "font.png"))
assert font.size == (320, 200) and font.mode == "P"
fpx = np.array(font)
vals = set(np.unique(fpx).tolist())
assert vals <= {0} | set(range(235, 255)), vals
rows = np.nonzero(fpx.any(axis=1))[0]
assert rows.max() <= 58
fpal = np.array(font.getpalette()[:768]).reshape(-1, 3)
assert (fpal == pal).all(), "font PLTE differs from the picture's palette"
flat = fpx.reshape(-1)
glyphs = show["font"]["glyphs"]
need = set(string.ascii_uppercase + string.digits + " !'()*+,-.:?")
assert set(glyphs) == need, set(glyphs) ^ need
for ch, (x, y) in glyphs.items():
    o = y * 320 + x
    assert o + 18 * 320 + 17 <= 64000
    win = np.array([flat[o + 320 * r:o + 320 * r + 17] for r in range(19)])
    assert not win[:, 16].any() and not win[:, 0].any(), ch
    if ch == " ":
        assert not win.any()
    else:
        assert win.any(), ch
assert not flat[63989:].any()
ok("font.png: inks %s, glyph rows 0..%d, %d glyph windows with blank columns 0 and 16, "
   "space blank, PLTE = picture palette" % (sorted(vals - {0}), rows.max(), len(glyphs)))

# script
raw = open(os.path.join(A, "script.txt"), encoding="ascii").read().replace("\n", "")
assert raw.endswith("{restart}{byte 0x1A}")
body = raw[:-len("{restart}{byte 0x1A}")]
assert "{" not in body and "}" not in body
bad = set(body) - set(string.ascii_letters + string.digits + " !'()*+,-.:?")
assert not bad, bad
assert 880 <= len(body) <= 900
ok("script.txt: %d text bytes, then {restart}{byte 0x1A}" % len(body))

# end screen
end = open(os.path.join(A, "end.bin"), "rb").read()
assert len(end) == 4000
attrs = set(end[1::2])
assert attrs <= {0x04, 0x07, 0x08, 0x0C, 0x0F, 0x48, 0x77, 0x7F}, attrs
assert all(end[i] == 0x20 and end[i + 1] == 0x07 for i in range(23 * 160, 4000, 2))
ok("end.bin: 4000 bytes, attributes %s, rows 23..24 blank"
   % " ".join("%02Xh" % a for a in sorted(attrs)))

# path
lines = [l for l in open(os.path.join(A, "path.txt")).read().split("\n") if l.strip()]
assert lines[0] == "table"
offs = [int(v) for v in lines[1:]]
pts = [(o % 320, o // 320) for o in offs]
assert len(pts) == 389 and pts[0] == (0, 67) and pts[-1] == (319, 83)
left = vert = 0
for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
    dx, dy = x1 - x0, y1 - y0
    assert abs(dx) <= 1 and abs(dy) <= 1 and (dx, dy) != (0, 0)
    left += dx == -1
    vert += dx == 0
assert left == 10 and vert == 49
assert max(offs) + 18 * 320 <= 63999
ok("path.txt: 389 entries (0,67)..(319,83), 8-connected, %d leftwards, %d vertical, "
   "lowest strip pixel at offset %d" % (left, vert, max(offs) + 18 * 320))
