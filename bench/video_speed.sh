#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Video capture speed: 1,400 roster frames (20 s of show) into each kind of video file, in
# frames per second, with the peak memory of the run.
set -euo pipefail
retrace=${1:-build-bench/bin/retrace}
frames=1400
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
measure() {
  local file=$1
  shift
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$out/memory" "$retrace" capture roster --frames $frames --video "$out/$file" "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" -v n=$frames -v kib="$(cat "$out/memory")" -v bytes="$(stat -c %s "$out/$file")" \
    'BEGIN { printf "%.1f s, %.0f frames/s, %.1f MB file, %d MiB peak", e - s, n / (e - s), bytes / 1e6, kib / 1024 }'
}
echo "roster.mp4: $(measure roster.mp4)"
echo "roster.webm: $(measure roster.webm)"
echo "roster.mp4 --lossless: $(measure lossless.mp4 --lossless)"
echo "roster.webm --lossless: $(measure lossless.webm --lossless)"
echo "roster.mkv --lossless: $(measure lossless.mkv --lossless)"
