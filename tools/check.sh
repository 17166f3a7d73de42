#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs the whole test suite:
# once in the optimised build, once built with AddressSanitizer and
# UndefinedBehaviorSanitizer; then, where clang can build it, the libFuzzer
# target for a short run.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --tests
jobs=$(nproc)
for preset in default sanitize; do
  echo "== $preset build"
  cmake --preset "$preset"
  cmake --build --preset "$preset" --parallel "$jobs"
  ctest --preset "$preset" --parallel "$jobs"
done
echo "== fuzz target"
tools/fuzz.sh --smoke
