#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# cmake --install into a fresh prefix: the programs in bin/, the video encoder in lib/retrace/
# and nowhere else, and the installed retrace, run from a folder of its own with no build tree
# on any path, finds its encoder and the pages.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/retrace-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for program in intro roster retrace; do
  [ -x "$prefix/bin/$program" ] || { echo "no $prefix/bin/$program" >&2; exit 1; }
done
for file in share/man/man1/retrace.1.gz share/man/man6/intro.6.gz share/man/man6/roster.6.gz \
    share/bash-completion/completions/retrace share/applications/retrace-intro.desktop \
    share/applications/retrace-roster.desktop share/icons/hicolor/scalable/apps/retrace-intro.svg \
    share/icons/hicolor/scalable/apps/retrace-roster.svg share/doc/retrace/copyright; do
  [ -s "$prefix/$file" ] || { echo "no $prefix/$file" >&2; exit 1; }
done
gzip -t "$prefix/share/man/man1/retrace.1.gz"
[ ! -e "$prefix/bin/retrace-video.so" ] || { echo "retrace-video.so installed beside the binaries" >&2; exit 1; }
mkdir "$work/elsewhere"
cd "$work/elsewhere"
export ASAN_OPTIONS=detect_leaks=0
"$prefix/bin/retrace" --version | grep -q '^retrace '
if grep -q '^RETRACE_VIDEO:BOOL=ON' "$build/CMakeCache.txt"; then
  [ -f "$prefix/lib/retrace/retrace-video.so" ] || { echo "no lib/retrace/retrace-video.so" >&2; exit 1; }
  "$prefix/bin/retrace" capture intro --frames 5 --video x.mp4
  [ "$(head -c 8 x.mp4 | tail -c 4)" = ftyp ] || { echo "x.mp4 is no MP4" >&2; exit 1; }
fi
if [ -f "$build/web/intro.html" ]; then
  "$prefix/bin/retrace" export intro show.img
  "$prefix/bin/retrace" web show.img -o page >/dev/null
  [ -f page/intro.wasm ] || { echo "retrace web found no pages under share/retrace/web" >&2; exit 1; }
fi
echo "installed and run from $prefix"
