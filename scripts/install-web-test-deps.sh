#!/usr/bin/env bash
# Installs what the browser tests drive Chromium with: playwright-core from npm, at the version
# tests/web/package-lock.json pins, into tests/web/node_modules. The browser itself is
# Debian's chromium (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/../tests/web"
[ -f node_modules/playwright-core/package.json ] && exit 0
command -v npm >/dev/null 2>&1 || { echo "retrace: npm is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
echo "retrace: installing playwright-core for the browser tests" >&2
npm ci --no-audit --no-fund --loglevel=error
