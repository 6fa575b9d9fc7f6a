#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Renders the three truecolor pictures that bench/quantise_compare measures the quantisers on:
dusk.png, fractal.png, spheres.png in the current folder. Needs python3-pil and python3-numpy."""

import math, random
import numpy as np
from PIL import Image
W, H = 320, 200
y, x = np.mgrid[0:H, 0:W].astype(np.float64)

# 1. Dusk over water: smooth sky gradient, a soft sun, rippled reflections.
sky = np.stack([0.95 - 0.6 * y / H, 0.45 - 0.2 * y / H + 0.1 * np.sin(x / 60), 0.35 + 0.4 * y / H], -1)
r = np.hypot(x - 210, (y - 70) * 1.2)
sun = np.clip(1.2 - r / 40, 0, 1)[..., None] * np.array([1.0, 0.85, 0.4])
img = np.clip(sky + sun, 0, 1)
water = y > 120
ripple = 0.5 + 0.5 * np.sin(x / 7 + np.sin(y / 3) * 3 + y * 0.9)
refl = img[np.clip((240 - y).astype(int), 0, H - 1), x.astype(int)] * (0.55 + 0.25 * ripple[..., None])
img[water] = refl[water] * np.array([0.8, 0.9, 1.1])
Image.fromarray((np.clip(img, 0, 1) * 255).astype(np.uint8)).save("dusk.png")

# 2. An escape-time fractal with a smooth colour map.
cx, cy = -0.745 + (x - W / 2) / W * 0.03, 0.113 + (y - H / 2) / W * 0.03
zr, zi = np.zeros_like(cx), np.zeros_like(cy)
n = np.zeros_like(cx)
for i in range(300):
    zr, zi = zr * zr - zi * zi + cx, 2 * zr * zi + cy
    alive = zr * zr + zi * zi < 4
    n += alive
    zr, zi = np.where(alive, zr, 2), np.where(alive, zi, 0)
t = np.sqrt(n / 300)
img = np.stack([0.5 + 0.5 * np.cos(6.3 * t), 0.5 + 0.5 * np.cos(6.3 * t + 2.1), 0.5 + 0.5 * np.cos(6.3 * t + 4.2)], -1)
img[n >= 300] = 0
img *= (1.1 - 0.5 * np.hypot(x - W / 2, y - H / 2) / W)[..., None]  # a vignette: light falls off smoothly
Image.fromarray((img * 255).astype(np.uint8)).save("fractal.png")

# 3. Lit spheres on a checked floor, with soft shading and film grain, like a photo.
rng = np.random.default_rng(7)
img = np.zeros((H, W, 3))
floor = y > 90
u, v = (x - W / 2) / (y - 80 + 1e-9) * 40, 4000 / (y - 80 + 1e-9)
check = ((np.floor(u / 20) + np.floor(v / 20)) % 2)[..., None]
img[floor] = (np.array([0.55, 0.5, 0.45]) * (0.6 + 0.4 * check) * np.clip((y - 90) / 110, 0.2, 1)[..., None])[floor]
img[~floor] = np.stack([0.2 + 0.3 * y / 90, 0.25 + 0.35 * y / 90, 0.4 + 0.4 * y / 90], -1)[~floor]
for (sx, sy, sr, col) in [(90, 120, 40, (0.9, 0.2, 0.15)), (180, 110, 30, (0.2, 0.7, 0.3)), (255, 130, 45, (0.25, 0.35, 0.9))]:
    dx, dy = (x - sx) / sr, (y - sy) / sr
    d2 = dx * dx + dy * dy
    inside = d2 < 1
    nz = np.sqrt(np.clip(1 - d2, 0, 1))
    light = np.clip(-0.5 * dx - 0.6 * dy + 0.62 * nz, 0, 1)
    highlight = np.clip(light, 0, 1) ** 30
    shade = np.array(col) * (0.15 + 0.85 * light[..., None]) + highlight[..., None]
    img[inside] = shade[inside]
img += rng.normal(0, 0.015, img.shape)
Image.fromarray((np.clip(img, 0, 1) * 255).astype(np.uint8)).save("spheres.png")
