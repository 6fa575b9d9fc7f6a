#!/usr/bin/env python3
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
MOON = (212.0, 36.0, 14.5)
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
d = np.hypot(xx - MOON[0], (yy - MOON[1]) * 1.0)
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
mx, my = (xx - MOON[0]) / MOON[2], (yy - MOON[1]) / MOON[2]
nz = np.sqrt(np.clip(1 - mx ** 2 - my ** 2, 0, 1))
shade = 0.55 + 0.45 * np.clip(0.5 * mx * -0.3 + -0.4 * my + 0.85 * nz, 0, 1)
maria = fbm((H, W), (6, 6), 3, 3)
mcol = np.array([252, 246, 214]) * shade[..., None]
mcol *= (1 - 0.22 * smoothstep(0.52, 0.7, maria))[..., None]
edge = smoothstep(MOON[2] + 0.6, MOON[2] - 0.6, d)
sky = sky * (1 - edge[..., None]) + mcol * edge[..., None]
moon_mask = edge > 0.01

# stars: denser high up, never on the moon or its bright halo
stars = np.zeros((H, W))
n = 420
sx = rng.integers(0, W, n)
sy = (rng.random(n) ** 1.6 * (HORIZON - 30)).astype(int)
sb = rng.random(n) ** 3
for x, y, b in zip(sx, sy, sb):
    if np.hypot(x - MOON[0], y - MOON[1]) < MOON[2] + 14:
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


def building(x0, x1, top, body, rim, lit_p, window_cols, spire=0, seed=0):
    r = np.random.default_rng(seed)
    x0, x1, top = int(x0), int(x1), int(top)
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
for i, (a, b, top) in enumerate(fronts):
    building(max(a, 0), b, top, (34, 24, 56), (92, 84, 130), 0.38, True, seed=200 + i)

# two tall towers behind the scroller's band, their tips above it
building(164, 178, 96, (30, 22, 52), (120, 110, 160), 0.45, True, spire=0, seed=300)
building(167, 175, 70, (30, 22, 52), (130, 120, 170), 0.5, True, spire=12, seed=301)
building(232, 246, 104, (32, 24, 54), (110, 100, 150), 0.45, True, spire=8, seed=302)
# a lighthouse at the end of the pier on the right
building(292, 298, 112, (60, 50, 80), (150, 140, 170), 0.0, True, seed=303)
for y in range(112, HORIZON, 4):
    img[y:y + 2, 292:298] = (170, 40, 48)
lights[110, 294:296] = (255, 250, 210)
lights[111, 293:297] = (255, 230, 160)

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
water = lerp_stops(depth, [(0, (120, 60, 100)), (0.25, (50, 34, 86)), (1, (8, 12, 40))])
# the reflection: mirror the scene above the shore, with ripples
ripple = fbm((H - HORIZON, W), (2.5, 14), 51, 3)
ydist = depth * 2.0 + 1
src_y = (2 * HORIZON - 1 - (wy - HORIZON) * 1.0 - (wy - HORIZON) * 0.0).astype(int)
src_x = (xx[HORIZON:] + (ripple - 0.5) * 6 * (0.4 + depth)).astype(int) % W
src_y = np.clip(src_y, 0, HORIZON - 1)
refl = img[src_y, src_x]
# light columns: window reflections stretch downwards
streak = np.zeros((H - HORIZON, W, 3))
for y0, x0 in zip(*np.nonzero(litmask)):
    length = int(8 + (HORIZON - y0) * 0.5)
    for k in range(length):
        yw = (HORIZON - y0) + k
        if yw >= H - HORIZON:
            break
        xw = int(x0 + (ripple[yw, x0] - 0.5) * 4)
        if 0 <= xw < W:
            streak[yw, xw] += lights[y0, x0] * 0.5 * (1 - k / length)
mix = 0.55 - 0.3 * depth
water = water * (1 - mix[..., None]) + refl * mix[..., None] * 0.9
water += streak * 0.6
# ripple lines: brighter crests, darker troughs
lines = np.sin(wy * (1.3 + depth * 0.4) + ripple * 9)
water *= (1 + 0.12 * lines)[..., None]
# the moon's path on the water: broken dashes under the moon
mw = np.exp(-((xx[HORIZON:] - MOON[0]) / (6 + 22 * depth)) ** 2)
dash = smoothstep(0.55, 0.75, fbm((H - HORIZON, W), (1.2, 6), 61, 2))
water += (mw * dash)[..., None] * np.array([200, 196, 170]) * 0.9
img[HORIZON:] = water

# the pier: a dark jetty from the lower right toward the lighthouse
for y in range(HORIZON, H):
    f = (y - HORIZON) / (H - HORIZON)
    x0 = int(296 - f * 40)
    x1 = int(300 + f * 22)
    if y < HORIZON + 3:
        x0, x1 = 289, 301
    img[y, max(x0, 0):min(x1, W)] = np.array((22, 18, 34)) * (1 + 0.5 * (1 - f))
    if y % 7 == 0:
        img[y, max(x0, 0):min(x1, W)] *= 1.4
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
p[255 * 3:] = [255, 255, 255]        # white: 255 >> 2 = 63
pimg.putpalette(p)
pimg.save(os.path.join(HERE, "..", "picture.png"), optimize=True)
print("colours used:", len(np.unique(out)))
