#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every `build/bin/retrace` example of the README, as written, in a fresh copy of the
# tree (the files a clone holds), with the built programs as its build/bin. Each must succeed,
# and the .gitignore must cover everything they write.
#   readme_examples.sh SOURCE_DIR BIN_DIR [VIDEO]
# VIDEO is OFF for a build without video capture (RETRACE_VIDEO=OFF): its --video examples
# are left out.
set -u
source_dir=$1
bin_dir=$(cd "$2" && pwd)
video=${3:-ON}
command -v git >/dev/null || { echo "git is not installed"; exit 77; }
git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 || { echo "$source_dir is no git checkout"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/retrace-readme-XXXXXX")
trap 'rm -rf "$work"' EXIT
# What a clone of this tree would hold: tracked files and new ones not ignored.
git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
  tar -C "$source_dir" --null -T - -cf - 2>/dev/null | tar -C "$work" -xf -
cd "$work"
git init -q && git add -A && git -c user.name=readme -c user.email=readme@localhost commit -qm fresh
mkdir build && ln -s "$bin_dir" build/bin

failed=0
examples=0
while IFS= read -r line; do
  # A window is no part of this test; every other example runs.
  case "$line" in *" play "*) continue ;; esac
  if [ "$video" = OFF ]; then
    case "$line" in *" --video "*) continue ;; esac
  fi
  examples=$((examples + 1))
  if ! bash -c "$line" >/dev/null 2>err.log; then
    echo "README example failed: $line"
    cat err.log
    failed=1
  fi
  rm -f err.log
done < <(awk '/^```sh$/ {code = 1; next} /^```$/ {code = 0} code && /^build\/bin\/retrace / {print}' README.md)

[ "$examples" -gt 0 ] || { echo "no build/bin/retrace examples found in README.md"; exit 1; }
left=$(git status --porcelain --untracked-files=all)
if [ -n "$left" ]; then
  echo "the examples left files that .gitignore does not cover:"
  echo "$left"
  failed=1
fi
[ "$failed" -eq 0 ] && echo "$examples README examples ran"
exit "$failed"
