#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Soak: a million frames of each program headless. Memory at the end (peak resident set of
# the long run) must stay within 1% of the memory after the first 1,000 frames.
set -euo pipefail
retrace=${1:-build-bench/bin/retrace}
frames=${SOAK_FRAMES:-1000000}
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
for program in intro roster; do
  short=$(peak_kb "$retrace" capture "$program" --frames 1000)
  # The intro also gets a key it must swallow; any key would end the roster.
  keys=(); [ "$program" = intro ] && keys=(--key 500000:a)
  long=$(peak_kb "$retrace" capture "$program" --frames "$frames" "${keys[@]}")
  awk -v p="$program" -v s="$short" -v l="$long" -v f="$frames" 'BEGIN {
    growth = (l - s) * 100 / s
    printf "%s: %d KiB after 1000 frames, %d KiB after %d frames (%+.2f%%) %s\n", p, s, l, f, growth,
           (growth <= 1 ? "ok" : "TOO MUCH GROWTH")
    exit (growth <= 1 ? 0 : 1)
  }'
done
