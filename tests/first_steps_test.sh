#!/usr/bin/env bash
# The first steps of the README, as a new user takes them:
# - `bash tools/play.sh`, started from any folder, builds the game and what is
#   installed beside it and starts the game in that folder (without a display
#   it refuses there, and the printer file it opened first is there);
# - `cmake --install build --prefix DIR` after it installs everything, the
#   icons and the manual page included, even when they had not been built;
# - every command the README gives with sudo is also given for a root shell,
#   and the dependency script without sudo says what to run as root.
#
#   first_steps_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

source=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# ---- play.sh from a folder of the user's, then the install -----------------
# What only the install needs is taken away first: play.sh must build it.
rm -rf "$build/icons" "$build/doc"
mkdir -p "$work/games"
status=0
(cd "$work/games" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER bash "$source/tools/play.sh" \
  </dev/null >"$work/play.out" 2>"$work/play.err") || status=$?
if [[ $status == 1 ]] && grep -q 'Detta spel går endast på Herculsgrafik' "$work/play.out"; then
  pass "play.sh builds and starts the game"
else
  fail "play.sh: status $status: $(cat "$work/play.out" "$work/play.err")"
fi
if [[ -f $work/games/LPT1.TXT ]]; then pass "the game ran in the folder play.sh was started from"
else fail "no LPT1.TXT in the folder play.sh was started from"; fi

if cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1; then
  pass "cmake --install after play.sh"
else
  fail "cmake --install after play.sh: $(tail -3 "$work/install.log")"
fi
for file in bin/vornadeli share/vornadeli/VORNADEL.I share/icons/hicolor/256x256/apps/vornadeli.png \
  share/man/man6/vornadeli.6.gz; do
  [[ -f $work/prefix/$file ]] || fail "not installed: $file"
done

# ---- Root and sudo ------------------------------------------------------------
# Each command line of the README and the manual that begins with sudo stands
# on the same page without it as well (comments after a command aside).
for page in README.md docs/manual.md; do
  commands=$(grep -E '^    [^ ]' "$source/$page" | sed -E 's/^    //; s/[[:space:]]+#.*$//; s/[[:space:]]+$//')
  while IFS= read -r line; do
    if grep -Fx -- "${line#sudo }" <<<"$commands" >/dev/null; then
      pass "$page gives '${line#sudo }' for a root shell too"
    else
      fail "$page gives '$line' but not its form for a root shell"
    fi
  done < <(grep -E '^sudo ' <<<"$commands")
done

# The dependency script as a user without sudo, with every package missing:
# it says what to run as root instead of failing on sudo.
mkdir -p "$work/bin"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
chmod 755 "$work/bin/dpkg-query"
for tool in grep id; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
as_user=()
if [[ $(id -u) == 0 ]]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod 755 "$work"
fi
# A copy in the scratch folder: the tree itself may lie in a folder that only
# its owner can enter.
cp "$source/tools/install-deps.sh" "$work/install-deps.sh"
chmod 755 "$work/install-deps.sh"
status=0
"${as_user[@]}" env PATH="$work/bin" /bin/bash "$work/install-deps.sh" >"$work/deps.out" 2>"$work/deps.err" ||
  status=$?
if [[ $status == 1 ]] && grep -q 'as root, run:' "$work/deps.err" &&
  grep -q 'apt-get update && apt-get install --no-install-recommends build-essential' "$work/deps.err"; then
  pass "without sudo the dependency script gives the command for root"
else
  fail "the dependency script without sudo: status $status: $(cat "$work/deps.out" "$work/deps.err")"
fi

if [[ $failures -gt 0 ]]; then
  echo "$failures failed"
  exit 1
fi
echo "first steps checked"
