#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The terminal host's cost: bytes written to the terminal per second and CPU, for intro and
# roster at 80 x 24 and 200 x 60 in a pseudo-terminal read as fast as it is written (and
# answering the device attributes and status reports, as every terminal does), then the
# window host in the same run under Xvfb for comparison; then the intro over slow links, from
# Escape to the prompt.
#   bash bench/terminal_cost.sh build-bench/bin [SECONDS]
set -euo pipefail
bin=${1:-build-bench/bin}
seconds=${2:-20}
run=$bin/pty_run

for program in intro roster; do
  key='\e'
  [ "$program" = roster ] && key='x'
  for size in 80x24 200x60; do
    for colours in truecolor 256; do
      env_colour=(COLORTERM=truecolor)
      [ "$colours" = 256 ] && env_colour=(-u COLORTERM)
      printf '%-7s terminal %-7s %-9s ' "$program" "$size" "$colours"
      "$run" --pty "$size" --seconds "$seconds" --key "$key" --answer vt -- \
        env -u DISPLAY -u WAYLAND_DISPLAY "${env_colour[@]}" TERM=xterm-256color "$bin/$program"
    done
  done
  printf '%-7s window   960x720 %-9s ' "$program" ""
  xvfb-run -a -s '-screen 0 1280x1024x24' "$run" --seconds "$seconds" -- "$bin/$program"
done

# Slow links: the reader takes at most R bytes a second; drain_s is from Escape to the
# program's last byte, the end screen included: when the prompt comes back.
for rate in 100000 20000; do
  for size in 80x24 200x60; do
    printf 'intro   terminal %-7s %6s B/s  ' "$size" "$rate"
    "$run" --pty "$size" --seconds "$seconds" --read-rate "$rate" --key '\e' --answer vt -- \
      env -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color COLORTERM=truecolor "$bin/intro"
  done
done

# Pacing: the intro as `retrace play --terminal` with --stats, at 200 x 60.
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$bin/retrace" export intro "$out/intro.img"
"$run" --pty 200x60 --seconds "$seconds" --key '\e' -- env -u DISPLAY COLORTERM=truecolor \
  "$bin/retrace" play "$out/intro.img" --terminal --stats "$out/intro.stats" > /dev/null
awk 'NR > 1 { d = $1 - prev; print (d > 14268 ? d - 14268 : 14268 - d) } { prev = $1 }' "$out/intro.stats" | sort -n > "$out/devs"
printf 'intro   terminal pacing: mean %s ms per frame, p99 deviation from 14.268 ms %s ms, %s intervals\n' \
  "$(awk 'NR > 1 { sum += $1 - prev; n++ } { prev = $1 } END { printf "%.3f", sum / n / 1000 }' "$out/intro.stats")" \
  "$(awk -v n="$(wc -l < "$out/devs")" 'NR == int(n * 0.99) { printf "%.2f", $1 / 1000 }' "$out/devs")" \
  "$(wc -l < "$out/devs")"
