#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Authoring aid: draws ../font.png, the 320 x 200 FontSheet of the scroller.

Glyph art comes from glyphs.py, ink colours from ink.py.  The sheet's pixel
values are indices into the picture's palette; the PNG carries that palette
(read from ../picture.png) so that it previews right.

Every glyph is drawn inside columns 1..15 of its 17 x 19 window and rows 0..16,
so column 0 and column 16 (shared with the neighbours at 16-pixel spacing) and
rows 17..18 stay colour 0.  The script checks that every glyph's window in the
finished sheet reads exactly as the glyph drawn alone.
Run after make_picture.py:  python3 make_font.py
"""
import os
import numpy as np
from PIL import Image

from glyphs import GLYPHS, PIXELS, POSITIONS
from ink import INK, OUTLINE, RAMP0, TOP_EDGE, LOW_EDGE

HERE = os.path.dirname(os.path.abspath(__file__))
COLW = [3, 2, 3, 2, 3]
ROWH = [2, 2, 2, 2, 2, 3, 2]
X0, Y0 = 2, 1            # body's top-left inside the window
W, H = 17, 19


def hull(points):
    pts = sorted(set(points))

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])
    lower, upper = [], []
    for p in pts:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(pts):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]


def inside(poly, x, y):
    n = len(poly)
    for i in range(n):
        ax, ay = poly[i]
        bx, by = poly[(i + 1) % n]
        if (bx - ax) * (y - ay) - (by - ay) * (x - ax) < 0:
            return False
    return True


def cell_rect(r, c):
    x = X0 + sum(COLW[:c])
    y = Y0 + sum(ROWH[:r])
    return x, y, x + COLW[c], y + ROWH[r]


def body_mask(art):
    m = np.zeros((H, W), bool)
    on = lambda r, c: 0 <= r < 7 and 0 <= c < 5 and art[r][c] == "#"
    for r in range(7):
        for c in range(5):
            if on(r, c):
                x0, y0, x1, y1 = cell_rect(r, c)
                m[y0:y1, x0:x1] = True
    # join cells that touch only at a corner with a solid diagonal
    for r in range(6):
        for c in range(5):
            for dc in (-1, 1):
                if on(r, c) and on(r + 1, c + dc) and not on(r, c + dc) and not on(r + 1, c):
                    a = cell_rect(r, c)
                    b = cell_rect(r + 1, c + dc)
                    # shrink the joint a little so it stays a stroke, not a wedge
                    corners = []
                    for (x0, y0, x1, y1) in (a, b):
                        corners += [(x0, y0), (x1, y0), (x0, y1), (x1, y1)]
                    poly = hull(corners)
                    for yy in range(H):
                        for xx in range(W):
                            if inside(poly, xx + 0.5, yy + 0.5):
                                m[yy, xx] = True
    return m


def render(ch):
    if ch in PIXELS:
        art = PIXELS[ch]
        assert len(art) == 15 and all(len(r) == 13 for r in art), ch
        body = np.zeros((H, W), bool)
        for r, line in enumerate(art):
            for c, v in enumerate(line):
                body[Y0 + r, X0 + c] = v == "#"
    else:
        art = GLYPHS[ch]
        assert len(art) == 7 and all(len(r) == 5 for r in art), ch
        body = body_mask(art)
    tile = np.zeros((H, W), np.uint8)
    # outline: every empty pixel next to the body (8 neighbours)
    pad = np.pad(body, 1)
    near = np.zeros_like(body)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            near |= pad[1 + dy:1 + dy + H, 1 + dx:1 + dx + W]
    tile[near & ~body] = OUTLINE
    for y in range(H):
        for x in range(W):
            if body[y, x]:
                col = RAMP0 + (y - 1)
                if not body[y - 1, x]:
                    col = TOP_EDGE
                elif not body[y + 1, x]:
                    col = LOW_EDGE
                tile[y, x] = col
    assert not tile[:, 0].any() and not tile[:, 16].any() and not tile[17:].any(), ch
    return tile


def main():
    pal_img = Image.open(os.path.join(HERE, "..", "picture.png"))
    pal = pal_img.getpalette()[:768]
    pal += [0] * (768 - len(pal))
    for i, (r, g, b) in enumerate(INK):
        pal[3 * (235 + i):3 * (235 + i) + 3] = [4 * r, 4 * g, 4 * b]

    sheet = np.zeros((200, 320), np.uint8)
    flat = sheet.reshape(-1)
    tiles = {}
    for ch, (x, y) in POSITIONS.items():
        t = render(ch)
        tiles[ch] = t
        for r in range(H):
            for c in range(W):
                if t[r, c]:
                    flat[(y + r) * 320 + x + c] = t[r, c]
    assert not tiles[" "].any()
    # every glyph reads right from its own window (a window passing x = 319
    # continues on the next sheet row, as the player reads it)
    for ch, (x, y) in POSITIONS.items():
        o = y * 320 + x
        win = np.array([flat[o + 320 * r:o + 320 * r + W] for r in range(H)])
        assert (win == tiles[ch]).all(), "window of %r is disturbed" % ch
    rows = np.nonzero(sheet.any(axis=1))[0]
    print("ink rows", rows.min(), "..", rows.max(), "colours", sorted(set(np.unique(sheet)) - {0}))
    assert rows.max() <= 58
    assert set(np.unique(sheet)) <= {0} | set(range(235, 255))
    img = Image.fromarray(sheet, "P")
    img.putpalette(pal)
    img.save(os.path.join(HERE, "..", "font.png"), optimize=True)


if __name__ == "__main__":
    main()
