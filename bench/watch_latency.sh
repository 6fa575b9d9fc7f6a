#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# play --watch latency: how long after a save the rebuilt show is on the screen. Saves a new
# show's script twelve times (in place and by rename, some broken) and its picture four times
# (a truecolor one, flipped and back), each time timing from the save to the line the watch
# loop prints once the first frame of the new run is shown. Needs a display (xvfb-run).
#   bench/watch_latency.sh [build/bin/retrace] [TRUECOLOR.png]
set -euo pipefail
retrace=$(realpath "${1:-build/bin/retrace}")
picture=${2:-}
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
"$retrace" new show >/dev/null
[ -n "$picture" ] && cp "$picture" show/picture.png
"$retrace" play show/show.toml --watch 2>watch.log &
pid=$!
sleep 2
shown=0
await() {  # waits for the next "on the screen" line and prints the time since $1
  shown=$((shown + 1))
  until [ "$(grep -c 'on the screen' watch.log)" -ge "$shown" ]; do sleep 0.002; done
  echo "$2: $(( ($(date +%s%N) - $1) / 1000000 )) ms"
}
good=$(cat show/script.txt)
for i in $(seq 12); do
  if [ $((i % 3)) = 0 ]; then text=${good/\{faster\}/\{fastr\}}; else text="$good $i"; fi
  start=$(date +%s%N)
  if [ $((i % 2)) = 0 ]; then printf '%s\n' "$text" > show/script.new && mv show/script.new show/script.txt
  else printf '%s\n' "$text" > show/script.txt; fi
  await "$start" "script save $i"
  sleep 0.3
done
if [ -n "$picture" ]; then
  for i in 1 2 3 4; do
    /usr/bin/python3 -c "import sys; from PIL import Image; im = Image.open(sys.argv[1]); (im if $((i % 2)) == 0 else im.transpose(Image.FLIP_LEFT_RIGHT)).save('show/picture.new.png')" "$picture"
    start=$(date +%s%N)
    mv show/picture.new.png show/picture.png
    await "$start" "picture save $i"
    sleep 0.5
  done
fi
