#!/usr/bin/env bash
# The web page's figures in headless chromium beside the window build's:
#   bash bench/web.sh [--runs N]
# Builds the web preset and the optimised build's benchmarks, installs the
# browser test's puppeteer-core (npm ci), runs the window build's CPU,
# start-up and latency benchmarks (bench/run.sh), then the page's (bench/web.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
[[ ${1:-} == --runs ]] && runs=$2
tools/install-deps.sh --tests
cmake --preset web >/dev/null
cmake --build --preset web --parallel 4 >/dev/null
cmake --preset default >/dev/null
cmake --build --preset default --parallel 4 >/dev/null
deps=build/web-test-deps
if ! cmp -s tests/web/package-lock.json "$deps/package-lock.json" || [[ ! -d $deps/node_modules/puppeteer-core ]]; then
  rm -rf "$deps"
  mkdir -p "$deps"
  cp tests/web/package.json tests/web/package-lock.json "$deps/"
  (cd "$deps" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi
native=$(mktemp)
stripped=$(mktemp)
trap 'rm -f "$native" "$stripped"' EXIT
bash bench/run.sh --runs "$runs" --only cpu,startup,latency >"$native"
strip -o "$stripped" build/vornadeli
echo "The window build: its executable, stripped, $(stat -c %s "$stripped") bytes, and the map picture, 31326 bytes"
node bench/web.mjs --web build-web/web --deps "$deps" --runs "$runs" --native "$native"
