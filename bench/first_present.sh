#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Exec to first present alone, in many short interleaved runs under one Xvfb: the floor
# (bench/floor.cpp) of the first BIN_DIR, then `retrace play` of the built-in intro image
# (--stats) of each BIN_DIR in turn, ROUNDS times. The time is from just before the exec to
# the first line of the stats file (the first present). Prints each program's times, sorted,
# and their median. bench/window_cost.sh takes the same figure once per 10 s run.
#   bench/first_present.sh ROUNDS BIN_DIR [BIN_DIR...]
set -euo pipefail
rounds=${1:?rounds}
shift
[ $# -gt 0 ] || { echo "usage: $0 ROUNDS BIN_DIR [BIN_DIR...]" >&2; exit 2; }
bins=()
for dir in "$@"; do bins+=("$(cd "$dir" && pwd)"); done
source "$(dirname "$0")/xvfb_scratch.sh"
"${bins[0]}/retrace" export intro "$out/intro.img"
start_xvfb

once() {  # NAME COMMAND...: one run of 1.5 s, its time to first present appended to $out/NAME
  local name=$1 t0
  shift
  rm -f "$out/stats"
  t0=${EPOCHREALTIME/./}
  timeout -s TERM 1.5 "$@" >/dev/null 2>&1 || true
  [ -s "$out/stats" ] && awk -v t0="$t0" 'NR == 1 { printf "%.1f\n", ($1 - t0) / 1000 }' "$out/stats" >> "$out/$name"
}
for _ in $(seq "$rounds"); do
  once floor "${bins[0]}/floor" 1.5 "$out/stats" 960 720
  for i in "${!bins[@]}"; do once "intro.$i" "${bins[$i]}/retrace" play "$out/intro.img" --stats "$out/stats"; done
done

echo "exec to first present (ms) under Xvfb at 960 x 720, $rounds interleaved rounds; load average $(cut -d ' ' -f 1-3 /proc/loadavg)"
report() {  # LABEL FILE
  sort -g "$2" | awk -v label="$1" '{ v[NR] = $1; all = all " " $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%-50s median %6.1f  (%s )\n", label, m, all }'
}
report "floor (${bins[0]})" "$out/floor"
for i in "${!bins[@]}"; do report "retrace play intro.img (${bins[$i]})" "$out/intro.$i"; done
