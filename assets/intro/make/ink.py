# SPDX-License-Identifier: GPL-3.0-or-later
"""The font's ink: palette entries 235..254 (6-bit RGB values).

235 is the dark outline, 236..250 a vertical gold ramp (one entry per body
row, with a dark "horizon" line across the middle), 251 the bright top edge,
252 the shaded lower right edge, 253..254 spare (kept equal to the ramp ends).
"""

OUTLINE = 235
RAMP0 = 236          # body row 1 .. 15 -> entries 236 .. 250
TOP_EDGE = 251
LOW_EDGE = 252

INK = [
    (24, 10, 4),     # 235 outline: dark umber
    (63, 63, 54),    # 236 row 1
    (63, 61, 44),
    (63, 57, 33),
    (62, 51, 22),
    (59, 44, 14),
    (53, 36, 9),
    (43, 26, 5),     # 242 row 7
    (30, 16, 3),     # 243 row 8: horizon
    (63, 55, 28),    # 244 row 9: reflection
    (62, 50, 21),
    (59, 44, 15),
    (55, 38, 11),
    (50, 32, 8),
    (44, 26, 6),
    (37, 20, 4),     # 250 row 15
    (63, 63, 60),    # 251 top edge
    (27, 13, 3),     # 252 lower edge
    (63, 63, 54),    # 253 spare
    (37, 20, 4),     # 254 spare
]
assert len(INK) == 20
