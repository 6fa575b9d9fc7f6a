#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Window cost, side by side under one Xvfb: the floor (bench/floor.cpp, a bare SDL2 loop that
# scales and presents a whole frame at 70.086 Hz), intro (as `retrace play` of the built-in
# image: the same host and program, with --stats), roster, and a general PC emulator (Debian's
# dosbox) running our mode 13h band program (bench/band/band.asm), each at 640 x 400,
# 960 x 720 and 1920 x 1440, in interleaved rounds. For each: the CPU of the program and of
# the X server as a share of one core, the time from exec to the first present and the pacing
# of the presents (mean interval, 99th percentile of the deviation from 14.268 ms), as the
# median over the rounds.
#   bench/window_cost.sh [BIN_DIR] [SECONDS] [ROUNDS]
# WINDOW_SIZES="960x720 ..." measures other sizes; WINDOW_PROGRAMS="floor intro" fewer programs.
# Installs dosbox and nasm through scripts/install-deps.sh --bench when they are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-build-bench/bin}" && pwd)
seconds=${2:-10}
rounds=${3:-3}
bash "$here/../scripts/install-deps.sh" --bench
source "$(dirname "$0")/xvfb_scratch.sh"
"$bin/retrace" export intro "$out/intro.img"
mkdir -p "$out/dos"
nasm -f bin -o "$out/dos/BAND.COM" "$here/band/band.asm"

# dosbox draws through its own scalers: 2x for 640 x 400, 3x with aspect correction for
# 960 x 720; it has no larger surface scaler, so at 1920 x 1440 it scales through OpenGL.
dosbox_conf() {  # WIDTH HEIGHT
  local output=surface scaler=normal3x aspect=true resolution=original
  case "$1x$2" in
    640x400) scaler=normal2x aspect=false ;;
    960x720) ;;
    *) output=opengl resolution="$1x$2" ;;
  esac
  cat <<CONF
[sdl]
fullscreen=false
output=$output
windowresolution=$resolution
autolock=false
[render]
frameskip=0
aspect=$aspect
scaler=$scaler
[mixer]
nosound=true
[speaker]
pcspeaker=false
[dos]
keyboardlayout=none
[autoexec]
mount c "$out/dos"
c:
BAND.COM
exit
CONF
}

# One X server for every run, so that its CPU can be read before and after each.
start_xvfb
ticks=$(getconf CLK_TCK)
x_cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$xvfb_pid/stat"; }

run() {  # NAME WIDTH HEIGHT ROUND: one program for $seconds s
  local name=$1 w=$2 h=$3 tag="$1.$2x$3.$4" before after pid title=""
  local -a command
  case "$name" in
    floor) command=("$bin/floor" $((seconds + 5)) "$out/$tag.stats" "$w" "$h") ;;
    intro) command=("$bin/retrace" play "$out/intro.img" --stats "$out/$tag.stats"); title="^intro: " ;;
    roster) command=("$bin/roster"); title="^roster$" ;;
    dosbox) dosbox_conf "$w" "$h" > "$out/dosbox.$w.conf"; command=(dosbox -conf "$out/dosbox.$w.conf" -noconsole) ;;
  esac
  before=$(x_cpu_ticks)
  echo "${EPOCHREALTIME/./}" > "$out/$tag.exec"
  /usr/bin/time -f "%U %S %M" -o "$out/$tag.time" timeout -s TERM "$seconds" "${command[@]}" >/dev/null 2>&1 &
  pid=$!
  # Our programs open at 960 x 720 (or smaller on a small screen); the window is then set to
  # the size under test, as a user would drag it.
  if [ -n "$title" ]; then
    xdotool search --sync --onlyvisible --name "$title" windowsize "$w" "$h" >/dev/null 2>&1 || true
  fi
  sleep 1
  for window in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    xdotool getwindowgeometry "$window" 2>/dev/null | awk '/Geometry/ { print $2 }'
  done | sort -u | tr '\n' ' ' > "$out/$tag.geometry"
  wait "$pid" || true
  after=$(x_cpu_ticks)
  echo $((after - before)) > "$out/$tag.x"
}

sizes=()
for size in ${WINDOW_SIZES:-640x400 960x720 1920x1440}; do sizes+=("${size/x/ }"); done
read -r -a programs <<< "${WINDOW_PROGRAMS:-floor intro roster dosbox}"
for round in $(seq "$rounds"); do
  for size in "${sizes[@]}"; do
    for name in "${programs[@]}"; do run "$name" $size "$round"; done
  done
done

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
figure() {  # NAME SIZE WHAT: one figure of each round, one a line
  local name=$1 size=$2 what=$3
  for round in $(seq "$rounds"); do
    local tag="$name.$size.$round"
    case "$what" in
      cpu) tail -n 1 "$out/$tag.time" | awk -v s="$seconds" '{ printf "%.2f\n", ($1 + $2) / s * 100 }' ;;
      x) awk -v t="$ticks" -v s="$seconds" '{ printf "%.2f\n", $1 / t / s * 100 }' "$out/$tag.x" ;;
      first) [ -s "$out/$tag.stats" ] && awk -v t0="$(cat "$out/$tag.exec")" 'NR == 1 { printf "%.1f\n", ($1 - t0) / 1000 }' "$out/$tag.stats" ;;
      p99) [ -s "$out/$tag.stats" ] && awk 'NR > 1 { d = $1 - prev; print (d > 14268 ? d - 14268 : 14268 - d) } { prev = $1 }' "$out/$tag.stats" |
          sort -n | awk '{ v[NR] = $1 } END { printf "%.3f\n", v[int(NR * 0.99)] / 1000 }' ;;
      mean) [ -s "$out/$tag.stats" ] && awk 'NR > 1 { sum += $1 - prev; n++ } { prev = $1 } END { printf "%.4f\n", sum / n / 1000 }' "$out/$tag.stats" ;;
    esac
  done | median
}

echo "window cost under Xvfb, $rounds interleaved rounds of $seconds s, medians; load average $(cut -d ' ' -f 1-3 /proc/loadavg)"
printf "%-10s %-7s %8s %8s %8s %10s %10s %10s %10s  %s\n" size program "CPU %" "X %" "sum %" "/ floor" "/ dosbox" "first ms" "p99 ms" "windows seen"
for size in "${sizes[@]}"; do
  s=${size/ /x}
  floor_sum=1 dosbox_sum=1
  [[ " ${programs[*]} " == *" floor "* ]] && floor_sum=$(awk -v a="$(figure floor "$s" cpu)" -v b="$(figure floor "$s" x)" 'BEGIN { print a + b }')
  [[ " ${programs[*]} " == *" dosbox "* ]] && dosbox_sum=$(awk -v a="$(figure dosbox "$s" cpu)" -v b="$(figure dosbox "$s" x)" 'BEGIN { print a + b }')
  for name in "${programs[@]}"; do
    cpu=$(figure "$name" "$s" cpu)
    x=$(figure "$name" "$s" x)
    printf "%-10s %-7s %8s %8s %8.2f %9.2fx %9.2fx %10s %10s  %s\n" "$s" "$name" "$cpu" "$x" \
      "$(awk -v a="$cpu" -v b="$x" 'BEGIN { print a + b }')" \
      "$(awk -v a="$cpu" -v b="$x" -v f="$floor_sum" 'BEGIN { print (a + b) / f }')" \
      "$(awk -v a="$cpu" -v b="$x" -v f="$dosbox_sum" 'BEGIN { print (a + b) / f }')" \
      "$(figure "$name" "$s" first)" "$(figure "$name" "$s" p99)" "$(cat "$out/$name.$s.1.geometry")"
  done
done
echo "mean present interval (ms), intro: $(for size in "${sizes[@]}"; do printf "%s %s  " "${size/ /x}" "$(figure intro "${size/ /x}" mean)"; done)"
