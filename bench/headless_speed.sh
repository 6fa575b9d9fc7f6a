#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Headless speed: 70,000 frames (998.8 s of show) of each program, as a multiple of real time.
set -euo pipefail
retrace=${1:-build-bench/bin/retrace}
frames=70000
show_seconds=$(awk "BEGIN { print $frames * 449 * 800 / 25175000 }")
measure() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" -v show="$show_seconds" 'BEGIN { printf "%.2f s, %.0fx real time", e - s, show / (e - s) }'
}
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
for program in intro roster; do
  echo "$program: $(measure "$retrace" capture "$program" --frames $frames)" \
       "| with --trace: $(measure "$retrace" capture "$program" --frames $frames --trace "$trace")"
done
