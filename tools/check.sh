#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs the whole test suite:
# once in the optimised build, once built with AddressSanitizer and
# UndefinedBehaviorSanitizer; the browser build first where emscripten is, for
# the browser test; then, where clang can build it, the libFuzzer target for a
# short run.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --tests
jobs=$(nproc)
# The browser build, which the default build's browser test plays; without
# emscripten that test skips.
if command -v emcc >/dev/null; then
  echo "== web build"
  cmake --preset web
  cmake --build --preset web --parallel "$jobs"
else
  echo "== web build skipped: no emscripten (emcc); the browser test will skip"
fi
for preset in default sanitize; do
  echo "== $preset build"
  cmake --preset "$preset"
  cmake --build --preset "$preset" --parallel "$jobs"
  ctest --preset "$preset" --parallel "$jobs"
done
echo "== fuzz target"
tools/fuzz.sh --smoke
