#!/usr/bin/env bash
# Draws the English screenshots of the manual beside the Swedish ones, with
# the headless runner of a build tree: the title, the order menu of player AB
# and the battle for land 12, as docs/screenshots/{title,turn,battle}-en.png.
#
#   bash tools/screenshots-en.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

shoot() {  # NAME KEYS: page 0 (or the title's page 1) when the keys have run out
  local name=$1 keys=$2 page=page0
  [[ $name == title ]] && page=page1
  printf "$keys" >"$work/$name.keys"
  LANGUAGE=en "$build/vornadeli-headless" --keys "$work/$name.keys" --time 10:08:30 --printer /dev/null \
    --"$page" "$work/$name.png" >/dev/null || [[ $? -eq 90 ]]
  # The window's 4:3 picture at twice the width.
  convert "$work/$name.png" -sample '1440x1080!' -monochrome -strip -define png:exclude-chunk=date,time \
    "docs/screenshots/$name-en.png"
}
shoot title ''
shoot turn ' 2AB\r7\rCD\r12\r  '
shoot battle ' 2AB\r7\rCD\r12\r  17\r6\r47\r12\r11\r05'
