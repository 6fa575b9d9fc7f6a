#!/usr/bin/env bash
# Window cost: the floor, intro (as `retrace play` of the built-in image, the same host and
# program) and roster in a window under one Xvfb, one after the other in the same run, each
# for the same time. Reports CPU seconds, peak memory, time from exec to the first present,
# and the pacing of the presents (mean interval, 99th percentile of the deviation from
# 14.268 ms).
#   bench/window_cost.sh [BIN_DIR] [SECONDS]
set -euo pipefail
bin=$(cd "${1:-build-bench/bin}" && pwd)
seconds=${2:-20}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$bin/retrace" export intro "$out/intro.img"

cat > "$out/session.sh" <<SESSION
set -u
run() {  # NAME COMMAND...: started at a known wall-clock moment, ended after $seconds s
  local name=\$1; shift
  echo "\${EPOCHREALTIME/./}" > "$out/\$name.exec"
  /usr/bin/time -f "%U %S %M" -o "$out/\$name.time" timeout -s TERM $seconds "\$@" >/dev/null 2>&1 || true
}
run floor "$bin/floor" $((seconds + 5)) "$out/floor.stats"
run intro "$bin/retrace" play "$out/intro.img" --stats "$out/intro.stats"
# roster takes no options, so it has no stats; its CPU and memory are measured all the same.
run roster "$bin/roster"
SESSION
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$out/session.sh"

report() {  # NAME
  local name=$1 cpu mem first=""
  # GNU time puts a line about a signal or exit status first; the figures are last.
  read -r user sys mem < <(tail -n 1 "$out/$name.time")
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
  if [ -s "$out/$name.stats" ]; then
    first=$(awk -v t0="$(cat "$out/$name.exec")" 'NR == 1 { printf "%.0f ms", ($1 - t0) / 1000 }' "$out/$name.stats")
    local devs="$out/$name.devs"
    awk 'NR > 1 { d = $1 - prev; print (d > 14268 ? d - 14268 : 14268 - d) } { prev = $1 }' "$out/$name.stats" |
      sort -n > "$devs"
    pacing=$(awk -v n="$(wc -l < "$devs")" 'NR == int(n * 0.99) { p = $1 } END { printf "p99 deviation %.2f ms", p / 1000 }' "$devs")
    pacing="mean $(awk 'NR > 1 { sum += $1 - prev; n++ } { prev = $1 } END { printf "%.3f ms", sum / n / 1000 }' \
      "$out/$name.stats") per present, $pacing, $(wc -l < "$devs") intervals"
  else
    first="-"; pacing="-"
  fi
  printf "%-7s CPU %6s s   peak %7s KiB   exec to first present %8s   %s\n" "$name" "$cpu" "$mem" "$first" "$pacing"
}
echo "window cost over $seconds s under Xvfb:"
for name in floor intro roster; do report "$name"; done
