#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Authoring aid: paints ../picture.png, the intro's full-screen picture.

A night harbour town on a lake: gradient sky with stars, a moon with a halo
and thin clouds, hazy hills, two layers of buildings with lit windows and
two tall towers, and the water with the town's and the moon's reflections.
The scene is painted in floating-point RGB, then reduced to 234 colours
(palette entries 1..234, values multiples of 4 so that v >> 2 is exact) with
error-diffusion dithering.  Entry 0 is black, 235..254 the font's ink
(ink.py), 255 white.  The scroller's band runs through about y 35..102, so the
town and the lake sit below it and the moon in the open sky above its right
half.  Run: python3 make_picture.py   (then make_font.py)
"""
import os
import numpy as np
from PIL import Image

from ink import INK

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 320, 200
HORIZON = 140                      # the shore line: water below
rng = np.random.default_rng(7)

yy, xx = np.mgrid[0:H, 0:W].astype(np.float64)
img = np.zeros((H, W, 3))


def lerp_stops(t, stops):
    """stops: list of (t, (r, g, b)); returns colours for array t."""
    t = np.clip(t, 0, 1)
    out = np.zeros(t.shape + (3,))
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        m = (t >= t0) & (t <= t1)
        f = ((t - t0) / max(t1 - t0, 1e-9))[m][:, None]
        out[m] = np.array(c0) * (1 - f) + np.array(c1) * f
    return out


def smoothstep(a, b, x):
    t = np.clip((x - a) / (b - a), 0, 1)
    return t * t * (3 - 2 * t)


def value_noise(shape, scale, seed):
    r = np.random.default_rng(seed)
    gh, gw = int(shape[0] / scale[0]) + 3, int(shape[1] / scale[1]) + 3
    g = r.random((gh, gw))
    y = np.arange(shape[0])[:, None] / scale[0]
    x = np.arange(shape[1])[None, :] / scale[1]
    y0, x0 = np.floor(y).astype(int), np.floor(x).astype(int)
    fy, fx = y - y0, x - x0
    fy, fx = fy * fy * (3 - 2 * fy), fx * fx * (3 - 2 * fx)
    a = g[y0, x0]; b = g[y0, x0 + 1]; c = g[y0 + 1, x0]; d = g[y0 + 1, x0 + 1]
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy


def fbm(shape, scale, seed, octaves=4):
    tot, amp, norm = 0, 1.0, 0
    for o in range(octaves):
        tot = tot + amp * value_noise(shape, (scale[0] / 2 ** o, scale[1] / 2 ** o), seed + o)
        norm += amp
        amp *= 0.5
    return tot / norm


# ---------------------------------------------------------------- sky
MOON = (212.0, 36.0, 14.5)     # centre x, y and radius in columns
# The picture is shown at 4:3, so a pixel is 1.2 times as tall as it is wide: anything round is
# 1.2 times as many columns across as it is rows high.
PIXEL_ASPECT = 1.2
t = yy / HORIZON
sky = lerp_stops(t, [
    (0.00, (6, 8, 30)),
    (0.30, (16, 18, 62)),
    (0.55, (44, 30, 98)),
    (0.75, (104, 48, 118)),
    (0.88, (178, 82, 104)),
    (0.96, (226, 132, 88)),
    (1.00, (240, 170, 100)),
])
# the town's glow, strongest over the middle of the shore
glow = np.exp(-((xx - 170) / 150) ** 2) * smoothstep(0.55, 1.0, t)
sky += glow[..., None] * np.array([40, 18, 6])
# moon halo
d = np.hypot(xx - MOON[0], (yy - MOON[1]) * PIXEL_ASPECT)
halo = np.exp(-np.maximum(d - MOON[2], 0) / 26.0) * 0.9 + np.exp(-np.maximum(d - MOON[2], 0) / 6.0) * 0.6
sky += halo[..., None] * np.array([70, 76, 96])

# thin clouds: stretched noise bands, lit from the moon side
cl = fbm((H, W), (10, 70), 11, 5)
band = np.exp(-((yy - 58) / 9.0) ** 2) * 1.0 + np.exp(-((yy - 22) / 5.0) ** 2) * 0.55 \
    + np.exp(-((yy - 104) / 7.0) ** 2) * 0.8
cloud = smoothstep(0.50, 0.78, cl) * band
lit = 0.35 + 0.9 * np.exp(-d / 70.0)
cloud_col = lerp_stops(t, [(0, (60, 60, 110)), (0.5, (110, 84, 150)), (0.85, (200, 120, 130)),
                           (1, (240, 160, 120))])
sky = sky * (1 - 0.55 * cloud[..., None]) + cloud_col * lit[..., None] * 0.75 * cloud[..., None]

# moon disc with soft shading and a few maria
inside = d <= MOON[2]
mx, my = (xx - MOON[0]) / MOON[2], (yy - MOON[1]) * PIXEL_ASPECT / MOON[2]
nz = np.sqrt(np.clip(1 - mx ** 2 - my ** 2, 0, 1))
shade = 0.55 + 0.45 * np.clip(0.5 * mx * -0.3 + -0.4 * my + 0.85 * nz, 0, 1)
maria = fbm((H, W), (6, 6), 3, 3)
mcol = np.array([252, 246, 214]) * shade[..., None]
mcol *= (1 - 0.22 * smoothstep(0.52, 0.7, maria))[..., None]
edge = smoothstep(MOON[2] + 0.6, MOON[2] - 0.6, d)
sky = sky * (1 - edge[..., None]) + mcol * edge[..., None]
moon_mask = edge > 0.01

# a faint milky way rising from the left, with dark dust lanes, kept above the
# scroller's band
p0, p1 = np.array((0.0, 46.0)), np.array((190.0, -6.0))
dvec = (p1 - p0) / np.linalg.norm(p1 - p0)
rel_x, rel_y = xx - p0[0], yy - p0[1]
across = rel_x * -dvec[1] + rel_y * dvec[0]
along = rel_x * dvec[0] + rel_y * dvec[1]
mwn = fbm((H, W), (8, 8), 81, 4)
dust = fbm((H, W), (4, 10), 91, 3)
milky = np.exp(-(across / 11.0) ** 2) * smoothstep(230, 120, along) * (0.45 + 0.9 * mwn)
milky *= 1 - 0.7 * smoothstep(0.5, 0.7, dust) * np.exp(-(across / 5.0) ** 2)
sky += milky[..., None] * np.array((34, 32, 56))

# stars: denser high up, never on the moon or its bright halo
stars = np.zeros((H, W))
n = 420
sx = rng.integers(0, W, n)
sy = (rng.random(n) ** 1.6 * (HORIZON - 30)).astype(int)
sb = rng.random(n) ** 3
# extra faint stars in the milky way
srng = np.random.default_rng(8)
k = 260
mx_ = srng.random(k) * 200
ax_ = srng.normal(0, 7, k)
sx = np.concatenate([sx, (p0[0] + mx_ * dvec[0] - ax_ * dvec[1]).astype(int)])
sy = np.concatenate([sy, (p0[1] + mx_ * dvec[1] + ax_ * dvec[0]).astype(int)])
sb = np.concatenate([sb, srng.random(k) ** 2 * 0.4])
keep = (sx >= 0) & (sx < W) & (sy >= 0) & (sy < H)
sx, sy, sb = sx[keep], sy[keep], sb[keep]
for x, y, b in zip(sx, sy, sb):
    if np.hypot(x - MOON[0], (y - MOON[1]) * PIXEL_ASPECT) < MOON[2] + 14:
        continue
    fade = 1 - y / (HORIZON - 20)
    stars[y, x] = max(stars[y, x], (0.25 + 0.75 * b) * fade)
    if b > 0.55:   # bright stars get a little cross
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            if 0 <= x + dx < W and 0 <= y + dy < H:
                stars[y + dy, x + dx] = max(stars[y + dy, x + dx], 0.35 * b * fade)
starcol = np.array([210, 220, 255])
sky = sky + stars[..., None] * (starcol - sky) * (1 - cloud[..., None])

img[:] = sky

# ---------------------------------------------------------------- hills
def ridge(base, amp, scale, seed):
    xs = np.arange(W)
    v = value_noise((1, W), (1, scale), seed)[0] * 0.7 + value_noise((1, W), (1, scale / 3), seed + 1)[0] * 0.3
    return base - amp * v


hill1 = ridge(132, 26, 90, 21)     # far hills
hill2 = ridge(138, 12, 45, 31)     # nearer hills
haze = lerp_stops(np.clip((yy - 100) / 40, 0, 1), [(0, (78, 46, 110)), (1, (150, 80, 112))])
m1 = (yy >= hill1[None, :]) & (yy < HORIZON)
img[m1] = img[m1] * 0.25 + haze[m1] * 0.75
m2 = (yy >= hill2[None, :]) & (yy < HORIZON)
img[m2] = lerp_stops(np.clip((yy[m2] - 120) / 20, 0, 1), [(0, (52, 30, 80)), (1, (70, 40, 90))])

# ---------------------------------------------------------------- town
town = np.zeros((H, W), bool)      # where buildings stand (for the reflection)
lights = np.zeros((H, W, 3))


def building(x0, x1, top, body, rim, lit_p, window_cols, spire=0, seed=0, roof=None):
    r = np.random.default_rng(seed)
    x0, x1, top = int(x0), int(x1), int(top)
    w = x1 - x0
    if roof == "gable" and w >= 6:
        # a pitched roof: a triangle on top, lit on its right slope
        h = w // 2
        for k in range(h):
            a, b = x0 + (h - k) - 1, x1 - (h - k) + 1
            img[top - h + k, max(a, 0):b] = np.array(body) * 1.05
            town[top - h + k, max(a, 0):b] = True
            if b - 1 < W:
                img[top - h + k, b - 1] = rim
    elif roof == "step" and w >= 8:
        # a smaller block on the roof, with a little mast
        a, b = x0 + w // 4, x1 - w // 4
        img[top - 4:top, a:b] = body
        town[top - 4:top, a:b] = True
        img[top - 4:top, b - 1] = rim
        img[top - 4, a:b] = np.array(rim) * 0.9
        m = a + 1
        img[top - 9:top - 4, m] = body
        town[top - 9:top - 4, m] = True
        lights[top - 9, m] = (255, 60, 40)
    elif roof == "dome" and w >= 8:
        cx, rr = (x0 + x1 - 1) / 2, w / 2 - 1
        for y in range(int(top - rr / PIXEL_ASPECT), top):
            half = np.sqrt(max(rr * rr - ((top - y) * PIXEL_ASPECT) ** 2, 0))
            a, b = int(round(cx - half)), int(round(cx + half)) + 1
            img[y, a:b] = body
            town[y, a:b] = True
            if b > a:
                img[y, b - 1] = rim
                if b - 2 > a:
                    img[y, b - 2] = (np.array(rim) + np.array(body)) / 2
    for y in range(top, HORIZON):
        f = (y - top) / max(HORIZON - top, 1)
        col = np.array(body) * (1.0 - 0.25 * f)
        img[y, x0:x1] = col
        town[y, x0:x1] = True
    # moonlit right edge and roof line
    img[top:HORIZON, x1 - 1] = rim
    img[top, x0:x1] = np.array(rim) * 0.9
    if spire:
        cx = (x0 + x1) // 2
        for y in range(top - spire, top):
            img[y, cx] = body
            town[y, cx] = True
        lights[top - spire, cx] = (255, 40, 30)
    # windows on a grid, lit in clusters
    for wy in range(top + 3, HORIZON - 2, 3):
        on_row = r.random() < 0.85
        for wx in range(x0 + 2, x1 - 2, 2 if window_cols else 3):
            if on_row and r.random() < lit_p:
                c = r.choice(4, p=[0.62, 0.2, 0.1, 0.08])
                colour = [(255, 204, 110), (255, 160, 70), (170, 230, 255), (255, 240, 200)][c]
                k = 0.55 + 0.45 * r.random()
                lights[wy, wx] = np.array(colour) * k


# back row: hazy, low
x = 0
bseed = 100
while x < W:
    w = int(rng.integers(8, 20))
    top = int(rng.integers(112, 128))
    building(x, min(x + w, W), top, (70, 44, 96), (110, 80, 130), 0.18, False, seed=bseed)
    bseed += 1
    x += w - int(rng.integers(0, 3))

# front row
x = -4
fronts = []
while x < W:
    w = int(rng.integers(10, 26))
    top = int(rng.integers(108, 132))
    fronts.append((x, min(x + w, W), top))
    x += w + int(rng.integers(-2, 3))
ROOFS = [None, None, "step", None, "gable", None, "dome", None, "step", None]
for i, (a, b, top) in enumerate(fronts):
    roof = ROOFS[i % len(ROOFS)] if not (133 <= a <= 266 and top < 104) else None
    building(max(a, 0), b, top, (34, 24, 56), (92, 84, 130), 0.38, True, seed=200 + i, roof=roof)

# two tall towers behind the scroller's band, their tips above it
building(164, 178, 96, (30, 22, 52), (120, 110, 160), 0.45, True, spire=0, seed=300)
building(167, 175, 70, (30, 22, 52), (130, 120, 170), 0.5, True, spire=12, seed=301)
building(232, 246, 104, (32, 24, 54), (110, 100, 150), 0.45, True, spire=8, seed=302)
# a lighthouse at the end of the pier on the right: a tapering striped tower,
# a lantern room and a faint beam sweeping left over the town
LH_X, LH_TOP = 295, 110
for y in range(LH_TOP, HORIZON):
    f = (y - LH_TOP) / (HORIZON - LH_TOP)
    half = 2.0 + 2.2 * f
    a, b = int(round(LH_X - half)), int(round(LH_X + half))
    red = ((y - LH_TOP) // 5) % 2 == 0
    base = np.array((190, 44, 52)) if red else np.array((206, 196, 214))
    for x in range(a, b + 1):
        g = 0.45 + 0.55 * (1 - (x - a) / max(b - a, 1))   # lit on the moon side (left)
        img[y, x] = base * g
    town[y, a:b + 1] = True
img[LH_TOP - 1, LH_X - 4:LH_X + 5] = (40, 34, 56)           # gallery
img[LH_TOP - 6:LH_TOP - 1, LH_X - 3] = (40, 34, 56)
img[LH_TOP - 6:LH_TOP - 1, LH_X + 3] = (40, 34, 56)
img[LH_TOP - 7, LH_X - 3:LH_X + 4] = (40, 34, 56)
img[LH_TOP - 8, LH_X - 1:LH_X + 2] = (40, 34, 56)
town[LH_TOP - 8:LH_TOP, LH_X - 4:LH_X + 5] = True
for y in range(LH_TOP - 6, LH_TOP - 1):
    for x in range(LH_X - 2, LH_X + 3):
        lights[y, x] = (255, 246, 200) if abs(x - LH_X) <= 1 else (255, 210, 130)
# the beam: a narrow wedge of light towards the upper left, only on the sky
by = LH_TOP - 4
ang = np.arctan2(by - yy, LH_X - xx)                   # 0 = straight left
dist = np.hypot(xx - LH_X, yy - by)
beam = np.exp(-((ang - 0.06) / 0.035) ** 2) * np.exp(-dist / 140) * (xx < LH_X - 3)
beam *= (yy > 96) & (yy < HORIZON)
img += (beam * (~town))[..., None] * np.array((120, 100, 70))

# lights glow softly onto their neighbours
lg = lights.copy()
for dy, dx, k in ((0, 1, 0.25), (0, -1, 0.25), (1, 0, 0.15), (-1, 0, 0.15)):
    lg += np.roll(np.roll(lights, dy, 0), dx, 1) * k
litmask = lights.sum(axis=2) > 0
img[litmask] = lights[litmask]
near = (~litmask) & (lg.sum(axis=2) > 0)
img[near] = img[near] + lg[near] * 0.25

# a warm haze along the shore
shore = np.exp(-((yy - (HORIZON - 2)) / 4.0) ** 2)
img += shore[..., None] * np.array([60, 30, 10]) * town[..., None]

# ---------------------------------------------------------------- water
wy = yy[HORIZON:]
depth = (wy - HORIZON) / (H - HORIZON)
water = lerp_stops(depth, [(0, (96, 52, 96)), (0.3, (40, 30, 80)), (1, (8, 12, 40))])
# the reflection: mirror the scene above the shore, with ripples that grow
# towards the viewer
ripple = fbm((H - HORIZON, W), (2.5, 14), 51, 3)
src_y = np.clip(2 * HORIZON - 1 - wy, 0, HORIZON - 1).astype(int)
src_x = (xx[HORIZON:] + (ripple - 0.5) * 7 * (0.3 + depth)).astype(int) % W
refl = img[src_y, src_x]
# window lights: short shimmering dashes straight below each bright window
dashes = smoothstep(0.45, 0.7, fbm((H - HORIZON, W), (1.0, 3), 41, 2))
streak = np.zeros((H - HORIZON, W, 3))
for y0, x0 in zip(*np.nonzero(litmask)):
    if lights[y0, x0].sum() < 420 and rng.random() < 0.6:
        continue
    length = int(5 + (HORIZON - y0) * 0.35)
    for k in range(length):
        yw = (HORIZON - y0) + k
        if yw >= H - HORIZON:
            break
        xw = int(round(x0 + (ripple[yw, x0] - 0.5) * 5))
        if 0 <= xw < W:
            streak[yw, xw] += lights[y0, x0] * 0.55 * (1 - k / length) * dashes[yw, xw]
mix = 0.72 - 0.4 * depth
water = water * (1 - mix[..., None]) + refl * mix[..., None] * 0.85
water += streak
# ripple lines: brighter crests, darker troughs
lines = np.sin(wy * (1.3 + depth * 0.4) + ripple * 9)
water *= (1 + 0.12 * lines)[..., None]
# the moon's path on the water: broken dashes under the moon
mw = np.exp(-((xx[HORIZON:] - MOON[0]) / (5 + 24 * depth)) ** 2)
dash = smoothstep(0.55, 0.75, fbm((H - HORIZON, W), (1.2, 6), 61, 2))
water += (mw * dash)[..., None] * np.array([200, 196, 170]) * 0.9
img[HORIZON:] = water


def put(y, x, c, k=1.0):
    if 0 <= y < H and 0 <= x < W:
        img[y, x] = img[y, x] * (1 - k) + np.array(c, float) * k


# a small sailing boat on the left, its sail lit by the moon
BX, BY = 62, 166
for y in range(BY - 4, BY + 1):
    f = (y - (BY - 4)) / 4
    a, b = int(BX - 12 + 3 * f * f * 2), int(BX + 14 - 4 * f * f)
    img[y, a:b] = (14, 10, 24)
    if y == BY - 4:
        img[y, a:b] = (60, 50, 80)
for y in range(BY - 34, BY - 4):          # mast
    put(y, BX, (20, 16, 30))
for y in range(BY - 32, BY - 5):          # sail, lit on the side towards the moon
    f = (y - (BY - 32)) / 27
    w = int(1 + 12 * f)
    for x in range(BX + 1, BX + 1 + w):
        g = 0.55 + 0.45 * (x - BX) / 13
        put(y, x, np.array((150, 140, 180)) * g)
    put(y, BX + w, (200, 190, 210))
for y in range(BY - 26, BY - 5):          # jib
    f = (y - (BY - 26)) / 21
    w = int(1 + 6 * f)
    for x in range(BX - w, BX):
        put(y, x, np.array((90, 80, 120)) * (0.7 + 0.3 * f))
put(BY - 6, BX - 11, (255, 200, 110))     # lantern at the stern
put(BY - 5, BX - 11, (255, 170, 80))
for k in range(1, 26):                     # its reflection: broken and dark
    y = BY + k
    if y >= H:
        break
    for x in range(BX - 12, BX + 14):
        src = BY - k
        if dashes[y - HORIZON, x] > 0.2 and img[src, x].sum() != img[y, x].sum():
            pass
    if k < 22:
        put(y, BX + int((ripple[y - HORIZON, BX] - 0.5) * 4), (30, 26, 50), 0.5)
    if k % 2 == 0:
        put(y, BX - 11 + int((ripple[y - HORIZON, BX] - 0.5) * 3), (230, 160, 80), 0.6 * (1 - k / 26))
for k in range(1, 28):                     # sail's reflection, pale and rippled
    y = BY + k
    f = k / 27
    w = int(12 * (1 - f))
    for x in range(BX + 1, BX + 1 + w):
        if dashes[y - HORIZON, x] > 0.3:
            put(y, x + int((ripple[y - HORIZON, x] - 0.5) * 4), (110, 100, 140), 0.45)

# the pier: a plank walk from the lighthouse towards the viewer, on posts,
# with three lamps along its moonlit edge
def pier_l(y):
    return 290 - (y - 141) * 0.6


def pier_r(y):
    return 301 + (y - 141) * 0.5


for y in range(141, H):
    a, b = int(pier_l(y)), int(pier_r(y)) + 1
    f = (y - 141) / (H - 141)
    img[y, a:min(b, W)] = np.array((46, 40, 64)) * (0.75 + 0.35 * f)
    put(y, a, (130, 120, 160))             # moonlit edge
    # posts under the edge: a short dark stub into the water with its reflection
prev = -1
for i in range(40):
    y = int(141 + 2 * i + 0.45 * i * i)
    if y >= H:
        break
    a, b = int(pier_l(y)), min(int(pier_r(y)) + 1, W)
    img[y, a + 1:b] = np.array((30, 26, 44)) * (0.8 + 0.4 * (y - 141) / 59)   # plank joint
    h = 1 + (y - 141) // 10
    for k in range(1, h + 3):
        put(y + k, a - 1, (18, 14, 28))


for y, lh in ((147, 7), (160, 11), (181, 17)):
    a = int(pier_l(y))
    for k in range(1, lh):
        put(y - k, a + 1, (24, 20, 34))
    ly = y - lh
    put(ly - 1, a + 1, (255, 200, 110), 0.5)
    put(ly, a, (255, 200, 110), 0.7)
    put(ly, a + 2, (255, 200, 110), 0.7)
    put(ly, a + 1, (255, 246, 200))
    put(ly + 1, a + 1, (255, 200, 110), 0.6)
    for k in range(2, 26):                 # the lamp's shimmer on the water
        yw = y + k
        if yw < H:
            xw = a - 2 + int(round((ripple[yw - HORIZON, a] - 0.5) * 5))
            if dashes[yw - HORIZON, max(xw, 0)] > 0.15:
                put(yw, xw, (240, 180, 90), 0.8 * (1 - k / 26))

# the near shore: a low dark bank with reeds at the lower left
bank = 188 + 6 * value_noise((1, W), (1, 30), 71)[0]
for x in range(0, 150):
    top = int(bank[x] + (x / 150) ** 2 * 14)
    img[top:H, x] = (12, 10, 22)
for i in range(70):
    x = int(rng.integers(0, 120))
    h = int(rng.integers(6, 22) * (1 - x / 160))
    base = int(bank[x])
    lean = rng.random() * 2 - 1
    for k in range(h):
        px = int(x + lean * k * 0.25)
        if 0 <= px < W and base - k >= 0:
            img[base - k, px] = (16, 12, 28)

img = np.clip(img, 0, 255)
np.save("/tmp/content_picture_rgb.npy", img)

# ---------------------------------------------------------------- palette
rgb = Image.fromarray(img.astype(np.uint8), "RGB")
q = rgb.quantize(colors=234, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
pal = np.array(q.getpalette()[:234 * 3]).reshape(-1, 3)
pal = np.clip(np.round(pal / 4), 0, 63).astype(int) * 4
full = np.zeros((256, 3), int)
full[1:235] = pal
for i, c in enumerate(INK):
    full[235 + i] = np.array(c) * 4
full[255] = (252, 252, 252)

# map the painting onto entries 1..234 with Floyd-Steinberg dithering
cand = full[1:235].astype(np.float64)
out = np.zeros((H, W), np.uint8)
work = img.copy()
for y in range(H):
    for x in range(W):
        old = work[y, x]
        k = int(np.argmin(((cand - old) ** 2).sum(axis=1)))
        out[y, x] = k + 1
        err = (old - cand[k]) * 0.85
        if x + 1 < W:
            work[y, x + 1] += err * 7 / 16
        if y + 1 < H:
            if x > 0:
                work[y + 1, x - 1] += err * 3 / 16
            work[y + 1, x] += err * 5 / 16
            if x + 1 < W:
                work[y + 1, x + 1] += err * 1 / 16

assert out.min() >= 1 and out.max() <= 234
assert (full % 4 == 0).all() and tuple(full[0]) == (0, 0, 0)
pimg = Image.fromarray(out, "P")
p = [int(v) for v in full.reshape(-1)]
# entry 255 stays (252, 252, 252): white, 63 as a 6-bit value
pimg.putpalette(p)
pimg.save(os.path.join(HERE, "..", "picture.png"), optimize=True)
print("colours used:", len(np.unique(out)))
