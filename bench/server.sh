#!/usr/bin/env bash
# The table server's figures (bench/server.mjs), never run by the tests:
#   bash bench/server.sh [--runs N] [--only latency,memory,load,restart] [--tables 250,1000]
#   taskset -c 0,1 bash bench/server.sh      # as on a two-core machine
# Builds the optimised build and the web preset (for the browser build's
# own latency beside the server's), installs the server test's puppeteer-core
# and ws (npm ci), then measures.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --tests
cmake --preset default >/dev/null
cmake --build --preset default --parallel 4 >/dev/null
cmake --preset web >/dev/null
cmake --build --preset web --parallel 4 >/dev/null
deps=build/server-test-deps
if ! cmp -s tests/server/package-lock.json "$deps/package-lock.json" || [[ ! -d $deps/node_modules/ws ]]; then
  rm -rf "$deps"
  mkdir -p "$deps"
  cp tests/server/package.json tests/server/package-lock.json "$deps/"
  (cd "$deps" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi
exec node bench/server.mjs --bin build --web build-web/web --deps "$deps" "$@"
