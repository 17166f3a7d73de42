#!/usr/bin/env bash
# The table server's test: installs puppeteer-core and ws from the lock file
# with npm ci (no browser download, no install scripts), then runs
# server_test.mjs against the build's vornadeli-server. Debian's chromium,
# node and npm come from tools/install-deps.sh --tests.
#   run.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build_dir=$2
for tool in node npm; do command -v "$tool" >/dev/null || { echo "FAIL: no $tool (tools/install-deps.sh --tests)"; exit 1; }; done
[[ -x ${CHROMIUM:-/usr/bin/chromium} ]] || { echo "FAIL: no chromium (tools/install-deps.sh --tests)"; exit 1; }
deps=$build_dir/server-test-deps
if ! cmp -s "$here/package-lock.json" "$deps/package-lock.json" || [[ ! -d $deps/node_modules/ws ]]; then
  rm -rf "$deps"
  mkdir -p "$deps"
  cp "$here/package.json" "$here/package-lock.json" "$deps/"
  (cd "$deps" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi
command -v haproxy >/dev/null || { echo "FAIL: no haproxy (tools/install-deps.sh --tests)"; exit 1; }
exec node --test-reporter=spec "$here/server_test.mjs" --bin "$build_dir" --source "$1" --deps "$deps" \
  --work "$build_dir/server-test-work"
