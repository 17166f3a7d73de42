#!/usr/bin/env bash
# Runs every benchmark and prints a table of the figures, each beside its floor
# and its goal:
#   bash bench/run.sh [--runs N] [--only cpu,memory,startup,latency,engine]
# (cpu and latency also measure the game with its journal and without)
# Sets up what is missing (Xvfb, xdotool, valgrind), builds the optimised
# build's programs and the benchmarks' own, and starts an X server of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --bench
cmake --preset default >/dev/null
cmake --build --preset default --parallel "$(nproc)" --target benchmarks >/dev/null
# The allowance of the memory goal: the map picture and the font tables.
font_bytes=0
for object in build/CMakeFiles/vornadeli_game.dir/generated/stroked_faces.cpp.o \
              build/CMakeFiles/vornadeli_game.dir/ui/font8x8.cpp.o; do
  bytes=$(size -A "$object" | awk '/rodata|\.data/ {s += $2} END {print s + 0}')
  font_bytes=$((font_bytes + bytes))
done
./build/vornadeli-bench --font-bytes "$font_bytes" "$@" build
# What the journal costs, the game with its journal beside the game without.
exec ./build/vornadeli-bench-journal "$@" build
