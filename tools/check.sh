#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs the whole test suite:
# the browser build first, for the browser test; then the optimised build and
# the one with AddressSanitizer and UndefinedBehaviorSanitizer, each with its
# tests; then the libFuzzer target, built with clang, for a short run. Every
# part runs or the command fails: a test that would be skipped for want of a
# tool fails instead (VORNADELI_NO_SKIPS).
#
#   CMAKE_BUILD_PARALLEL_LEVEL=N bash tools/check.sh   N jobs (default: one a core)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --tests
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export VORNADELI_NO_SKIPS=1
# The browser build, which the default build's browser test plays.
if ! command -v emcc >/dev/null; then
  echo "check.sh: no emscripten (emcc), though tools/install-deps.sh --tests installs it: no browser build" >&2
  exit 1
fi
echo "== web build"
cmake --preset web
cmake --build --preset web --parallel "$jobs"
for preset in default sanitize; do
  echo "== $preset build"
  cmake --preset "$preset"
  cmake --build --preset "$preset" --parallel "$jobs"
  ctest --preset "$preset" --parallel "$jobs"
done
echo "== fuzz target"
tools/fuzz.sh --smoke
