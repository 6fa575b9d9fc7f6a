#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Authoring aid: generates ../path.txt, the scroller path, as an explicit table.

The path is written as a list of single 8-connected moves, segment by segment,
so that every count is exact: 389 entries from (0, 67) to (319, 83), 10 steps
going leftwards, 49 steps straight up or down.  Run: python3 make_path.py
"""
import os

R, L, U, D = (1, 0), (-1, 0), (0, -1), (0, 1)
RU, RD, LU, LD = (1, -1), (1, 1), (-1, -1), (-1, 1)


def spread(n, k, a, b):
    """n moves of which k are move a and the rest move b, a's spread evenly."""
    out = []
    acc = 0
    for i in range(n):
        acc += k
        if acc >= n:
            acc -= n
            out.append(a)
        else:
            out.append(b)
    return out


moves = []
# sinks slowly from y 67 to y 71 over x 0..45
moves += spread(45, 4, RD, R)
# a short run to the foot of the climb
moves += [R] * 5                              # (50, 71)
# climbs almost straight up at x 50..52 to y 47
moves += [U] * 11 + [RU] + [U] * 11 + [RU]    # (52, 47)
# keeps rising, easing into the flat top
moves += [RU] * 6 + [R, RU, R, RU, RU, R, RU, R, R, RU, R, R, R, RU, R, R]  # (74, 35)
# flat along y 35 over x 74..102
moves += [R] * 28                             # (102, 35)
# wiggles between y 35 and y 42 up to x 132
moves += [RD] * 7 + [R] * 3 + [RU] * 7 + [R] * 2 + [RD] * 7 + [R] * 4   # (132, 42)
moves += [R] * 4                              # (136, 42)
# drops steeply at x 136..141
drop = []
for i in range(5):
    drop += [D] * 4 + [RD] if i < 4 else [D] * 3 + [RD]
moves += drop                                 # (141, 66)
# and bends back leftwards to (133, 75)
moves += [RD, RD, LD, LD, LD, LD, LD, L, LD, L, LD, L]   # check below
# flat along y 75 up to x 266
moves += [R] * (266 - 133)                    # (266, 75)
# rises to y 73 around x 272..275
moves += [R] * 4 + [RU, U, R] + [R] * 3       # (275, 73)
# drops to y 83 at x 285
moves += [R] * 5 + [RD, R, RD] + [D] * 7 + [RD, R]   # (285, 83)
# flat along y 83 to the right edge (filled in below)

x, y = 0, 67
pts = [(x, y)]
for dx, dy in moves:
    x += dx
    y += dy
    pts.append((x, y))
while x < 319:
    x += 1
    pts.append((x, y))

# --- checks -------------------------------------------------------------
steps = list(zip(pts, pts[1:]))
left = sum(1 for a, b in steps if b[0] - a[0] == -1)
vert = sum(1 for a, b in steps if b[0] == a[0])
assert all(abs(b[0] - a[0]) <= 1 and abs(b[1] - a[1]) <= 1 and a != b for a, b in steps)
print("entries", len(pts), "first", pts[0], "last", pts[-1], "left", left, "vertical", vert)
assert len(pts) == 389, len(pts)
assert pts[0] == (0, 67) and pts[-1] == (319, 83)
assert left == 10 and vert == 49
assert (133, 75) in pts
for px, py in pts:
    assert 0 <= px <= 319 and 0 <= py and py * 320 + px + 18 * 320 <= 63999

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "..", "path.txt"), "w") as f:
    f.write("table\n")
    for px, py in pts:
        f.write("%d\n" % (py * 320 + px))
