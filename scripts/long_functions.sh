#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Lists the functions of the product (hw/, intro/, roster/, host/, tools/, io/, authoring/)
# longer than LIMIT lines (default 60), from the first line of the definition to its closing
# brace, longest first; exits 1 when there is one. Universal Ctags finds the definitions.
#   scripts/long_functions.sh [LIMIT]
set -euo pipefail
limit=${1:-60}
cd "$(dirname "$0")/.."
ctags -R -x --languages=C++ --kinds-C++=fp --fields=+ne --extras=-q \
    --_xformat='%{end} %{line} %{input} %{name} %{scope}' hw intro roster host tools io authoring |
  awk -v limit="$limit" '$1 + 0 > 0 {
    n = $1 - $2 + 1
    if (n > limit) printf "%4d %s:%d %s%s\n", n, $3, $2, ($5 == "" || $5 == "-") ? "" : $5 "::", $4
  }' |
  sort -rn > /tmp/long_functions.$$ || true
cat /tmp/long_functions.$$
found=$(wc -l < /tmp/long_functions.$$)
rm -f /tmp/long_functions.$$
[ "$found" -eq 0 ]
