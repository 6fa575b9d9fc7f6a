#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that building, running and testing Retrace need,
# and only those that are missing. Used by every make target. With --bench, also what
# bench/window_cost.sh sets the window against (a general PC emulator and an assembler for
# its test program). With --package (make deb), what checks and tests the Debian package.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev          # the window host
  libpng-dev zlib1g-dev libgif-dev   # PNG and GIF output
  libdeflate-dev       # CRC-32 of traces
  libavformat-dev libavcodec-dev libavutil-dev   # video output (H.264, VP9, FFV1)
  libswscale-dev       # the video tests: decoded frames back to RGB
  libcli11-dev         # command lines of the retrace tool
  libtomlplusplus-dev  # show.toml sources of retrace build
  libimagequant-dev    # palette quantisation of truecolor pictures in retrace build
  libcpp-httplib-dev   # retrace studio's local server
  libgtest-dev libgmock-dev libbenchmark-dev   # tests and benchmarks
  xvfb xauth xdotool   # the real-window test under a virtual X server
  x11-apps             # xwd: that test's screenshots
  libncurses-dev       # the terminal host: terminfo (tinfo), which terminal types have no colour
  tmux                 # the terminal host's tests: the programs in panes without a display
  console-setup-linux  # the VGA-style 8x16 console font drawn for text mode
  time                 # /usr/bin/time: peak memory in the soak script
  git                  # the README examples test copies the tree as a fresh clone has it
  universal-ctags      # scripts/long_functions.sh: the functions' lengths
  emscripten           # make web: the shows compiled to WebAssembly
  chromium             # the browser tests, headless
)
# node runs the browser tests (they drive chromium themselves); a node from elsewhere will do.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
if [ "${1:-}" = "--bench" ]; then
  packages+=(dosbox nasm)   # the window cost benchmark's mode 13h band program in a PC emulator
  packages+=(xterm)         # a real terminal under Xvfb for the terminal host (docs/terminal-sixel.png)
fi
if [ "${1:-}" = "--package" ]; then
  packages+=(desktop-file-utils lintian groff   # checking the menu entries, the .deb and the man pages
             mmdebstrap                          # the package test's fresh Debian root
             librsvg2-bin)                       # packaging/render_icons.sh: the PNG icons from the SVGs
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
  echo "retrace: this system has no apt-get; please install: ${missing[*]}" >&2
  exit 1
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "retrace: not root and no sudo; please install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
echo "retrace: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
