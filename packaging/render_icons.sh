#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The menu icons as PNG at the sizes desktops look for first (48, 64, 128 and 256 pixels),
# drawn from their SVG sources with librsvg's rsvg-convert. The PNGs are kept in the tree, so
# that a build needs no SVG renderer; run this after changing an SVG:
#   bash packaging/render_icons.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command -v rsvg-convert >/dev/null || { echo "render_icons: rsvg-convert is missing (scripts/install-deps.sh --package installs it)" >&2; exit 1; }
for name in retrace-intro retrace-roster; do
    for size in 48 64 128 256; do
        mkdir -p "$here/icons/${size}x${size}"
        rsvg-convert --width "$size" --height "$size" --output "$here/icons/${size}x${size}/$name.png" "$here/$name.svg"
    done
done
