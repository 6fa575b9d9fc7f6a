#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Packs a folder of show or roster sources into one fuzz input, in the framing that
# fuzz/fuzz_folder.h reads: the main file's bytes, then for each other file the marker
# "\0@file:", its name, a line break and its bytes.
#   fuzz/pack_folder.sh FOLDER MAIN [FILE...] > INPUT
# MAIN (show.toml, roster.toml or another .toml) is stored as the main file; the FILEs
# (default: every file in FOLDER but hidden ones, *.toml, *.py and README.md) follow in order.
set -eu
folder=$1
main=$2
shift 2
if [ $# -eq 0 ]; then
  set -- $(cd "$folder" && find . -maxdepth 1 -type f ! -name '.*' ! -name '*.toml' ! -name '*.py' ! -name README.md |
           sed 's|^\./||' | LC_ALL=C sort)
fi
cat "$folder/$main"
for name in "$@"; do
  if LC_ALL=C grep -qaF '@file:' "$folder/$name"; then
    echo "pack_folder.sh: $folder/$name holds the marker's text; it would be split" >&2
    exit 1
  fi
  printf '\000@file:%s\n' "$name"
  cat "$folder/$name"
done
