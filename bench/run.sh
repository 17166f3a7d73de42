#!/usr/bin/env bash
# Runs every benchmark and prints a table of the figures, each beside its floor
# and its goal:
#   bash bench/run.sh [--runs N] [--only cpu,memory,startup,latency,fullscreen,engine]
# (cpu and latency also measure the game with its journal and without)
# Sets up what is missing (Xvfb, xdotool, openbox, valgrind), builds the
# optimised build's programs and the benchmarks' own, and starts X servers of
# its own (and openbox for the full-screen figure). Run under
# `taskset -c 0,1` everything, the X server included, shares two cores.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --bench
cmake --preset default >/dev/null
cmake --build --preset default --parallel "$(nproc)" --target benchmarks >/dev/null
./build/vornadeli-bench "$@" build
# What the journal costs, the game with its journal beside the game without.
exec ./build/vornadeli-bench-journal "$@" build
