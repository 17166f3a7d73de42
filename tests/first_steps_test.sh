#!/usr/bin/env bash
# The first steps of the README, as a newcomer takes them, in a copy of the
# source tree without any build folder, as a fresh clone has it:
# - `bash tools/play.sh --build`, then `bash tools/play.sh` from a folder of
#   the user's: the game starts there (without a display it refuses there, in
#   English with LANGUAGE=en, and the printer file it opened first is there);
# - `cmake --install build --prefix DIR`: everything, the catalogues, icons,
#   manual page and manual included, and no link in the installed pages that
#   leads to what is not installed;
# - the printer file followed with the manual's command, report by report;
# - `bash tools/package.sh`, even over a build-package/ left configured with
#   other flags, and the package it makes checked by package_test.sh, which
#   asks apt as `apt install ./build-package/vornadeli_*.deb` would;
# - the uninstall of the README, which leaves none of the installed files;
# - every command the README and the manual give with sudo is also given for
#   a root shell, and the dependency script without sudo says what to run as
#   root, clang for the fuzz target among the test packages, takes several
#   options and refuses one it does not know; the fuzz smoke fails, saying
#   why, where it cannot build the libFuzzer target.
#
#   first_steps_test.sh SOURCE_DIR BUILD_DIR BUILT_IN_DATA_DIR
#
# BUILD_DIR is the build running the tests: its headless runner draws the
# title page that the packaged game's window is compared with.
set -euo pipefail

source=$1
build=$2
builtin_datadir=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
follower=
cleanup() {
  [[ -n $follower ]] && kill -- "-$follower" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
finish() {
  if [[ $failures -gt 0 ]]; then
    echo "$failures failed"
    exit 1
  fi
  echo "first steps checked"
  exit 0
}

# ---- A tree as a clone has it: the sources and no build folder -------------
tree=$work/tree
mkdir "$tree"
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # What git keeps and what it would add: the tree as it would be committed.
  (cd "$source" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [[ -e $f ]] && printf '%s\0' "$f"; done |
    tar --null -T - -cf -) | tar -C "$tree" -xf -
else
  tar -C "$source" --exclude='./build' --exclude='./build-*' -cf - . | tar -C "$tree" -xf -
fi
# The journals of the games started here stay in the scratch folder.
export XDG_STATE_HOME=$work/state

# ---- play.sh --build, then play.sh from a folder of the user's --------------
status=0
bash "$tree/tools/play.sh" --build >"$work/build.log" 2>&1 || status=$?
if [[ $status == 0 ]]; then pass "play.sh --build"
else
  tail -30 "$work/build.log"
  fail "play.sh --build: status $status"
  finish
fi
mkdir -p "$work/games"
status=0
(cd "$work/games" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER LANGUAGE=en bash "$tree/tools/play.sh" \
  </dev/null >"$work/play.out" 2>"$work/play.err") || status=$?
if [[ $status == 1 ]] && grep -qx 'This game runs only on Hercules graphics...' "$work/play.out"; then
  pass "play.sh builds the game and its English catalogue and starts it"
else
  fail "play.sh with LANGUAGE=en and no display: status $status: $(cat "$work/play.out" "$work/play.err")"
fi
if [[ -f $work/games/LPT1.TXT ]]; then pass "the game ran in the folder play.sh was started from"
else fail "no LPT1.TXT in the folder play.sh was started from"; fi

# ---- The install into a folder of the user's --------------------------------
prefix=$work/prefix
if cmake --install "$tree/build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  pass "cmake --install after play.sh --build"
else
  fail "cmake --install after play.sh --build: $(tail -3 "$work/install.log")"
fi

# Every link of an installed page leads to an installed file, and every
# #anchor to a heading of that page (as the page's viewer makes anchors).
anchors() {  # PAGE: the anchors of its headings
  sed -nE 's/^#+ +//p' "$1" | tr '[:upper:]' '[:lower:]' | sed -E 's/[^a-z0-9 _-]//g; s/ /-/g'
}
docs=$prefix/share/doc/vornadeli
pages=$(cd "$docs" 2>/dev/null && find . -name '*.md' | sort || true)
[[ $pages == *manual.md* ]] || fail "the manual is not installed"
links=0
for page in $pages; do
  while IFS= read -r link; do
    links=$((links + 1))
    target=${link%%#*}
    anchor=
    [[ $link == *'#'* ]] && anchor=${link#*#}
    file=$docs/$(dirname "$page")/$target
    [[ -z $target ]] && file=$docs/$page
    if [[ ! -f $file ]]; then
      fail "$page links $link, which is not installed"
    elif [[ -n $anchor && $file == *.md ]] && ! grep -Fxq -- "$anchor" <<<"$(anchors "$file")"; then
      fail "$page links $link, a heading that is not there"
    fi
  done < <(grep -oE '\]\([^)]+\)' "$docs/$page" | sed -E 's/^\]\(//; s/\)$//' | grep -vE '^[a-z]+:')
done
pass "$links links of the installed pages checked"
if grep -q 'share/doc/vornadeli/docs/manual.md' <(gzip -dc "$prefix/share/man/man6/vornadeli.6.gz"); then
  pass "the manual page names the manual"
else fail "the manual page does not name the manual"; fi

# ---- The printer file followed as the manual says ----------------------------
follow=$(grep -E '^    tail -f LPT1.TXT' "$source/docs/manual.md" | sed -E 's/^    //; s/[[:space:]]+#.*$//' | head -1)
mkdir -p "$work/follow"
: >"$work/follow/LPT1.TXT"
if [[ -z $follow ]]; then
  fail "the manual gives no command that follows the printer file"
else
  # In a process group of its own, so that every process of the pipeline ends.
  (cd "$work/follow" && exec setsid bash -c "$follow" >"$work/follow.out" 2>&1) &
  follower=$!
  sleep 0.5
  printf 'AB\r\n\r\nRapport fr\x86n land nr 7.\r\n' >>"$work/follow/LPT1.TXT"
  for _ in $(seq 50); do grep -q 'Rapport från land nr 7.' "$work/follow.out" && break; sleep 0.1; done
  if grep -q 'Rapport från land nr 7.' "$work/follow.out"; then pass "the manual's command shows a report as it is printed"
  else fail "'$follow' showed nothing of a report printed 5 s ago: $(cat "$work/follow.out")"; fi
  kill -- "-$follower" 2>/dev/null || true
  follower=
fi

# ---- The Debian package, as package.sh builds it -------------------------------
# A build-package/ left from an earlier try, configured with other flags: the
# package is still built with Debian's.
cmake -S "$tree" -B "$tree/build-package" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O0 -DVORNADELI_TESTS=OFF \
  >"$work/stale.log" 2>&1 || { cat "$work/stale.log"; fail "configuring a stale build-package/"; }
status=0
(cd "$work/games" && bash "$tree/tools/package.sh") >"$work/package.log" 2>&1 || status=$?
debs=("$tree"/build-package/vornadeli_*.deb)
if [[ $status == 0 && -f ${debs[0]} ]]; then
  pass "package.sh built $(basename "${debs[0]}")"
  if bash "$here/package_test.sh" "${debs[0]}" "$prefix" "$build" "$builtin_datadir"; then pass "the package"
  else fail "the package"; fi
else
  tail -30 "$work/package.log"
  fail "package.sh: status $status"
fi

# ---- The uninstall ----------------------------------------------------------
uninstall=$(grep -E '^    xargs .*install_manifest.txt' "$source/README.md" | sed -E 's/^    //; s/[[:space:]]+#.*$//' | head -1)
if [[ -z $uninstall ]]; then
  fail "the README gives no command to uninstall what cmake --install installed"
elif (cd "$tree" && bash -c "$uninstall") && [[ -z $(find "$prefix" -type f) ]]; then
  pass "the README's uninstall removes every installed file"
else
  fail "left after '$uninstall': $(cd "$prefix" && find . -type f | head -5)"
fi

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
# it says what to run as root instead of failing on sudo; for the tests that
# includes clang and its fuzzer run-time.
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
for what in "" --tests; do
  status=0
  # shellcheck disable=SC2086
  "${as_user[@]}" env PATH="$work/bin" /bin/bash "$work/install-deps.sh" $what >"$work/deps.out" 2>"$work/deps.err" ||
    status=$?
  if [[ $status == 1 ]] && grep -q 'as root, run:' "$work/deps.err" &&
    grep -q 'apt-get update && apt-get install --no-install-recommends build-essential' "$work/deps.err"; then
    pass "without sudo the dependency script${what:+ $what} gives the command for root"
  else
    fail "the dependency script${what:+ $what} without sudo: status $status: $(cat "$work/deps.out" "$work/deps.err")"
  fi
done
for package in clang libclang-rt-dev; do
  grep -q " $package\b" "$work/deps.err" || fail "the test packages lack $package, which the fuzz smoke needs"
done
# Several options add up; an option it does not take (a typo of --tests
# among them) is refused with the usage before anything is installed.
status=0
"${as_user[@]}" env PATH="$work/bin" /bin/bash "$work/install-deps.sh" --web --fuzz >"$work/deps.out" 2>"$work/deps.err" ||
  status=$?
if [[ $status == 1 ]] && grep -q ' emscripten\b' "$work/deps.err" && grep -q ' clang\b' "$work/deps.err"; then
  pass "the dependency script takes --web and --fuzz together"
else
  fail "the dependency script --web --fuzz: status $status: $(cat "$work/deps.out" "$work/deps.err")"
fi
for what in --bogus --test "--tests --bogus"; do
  status=0
  # shellcheck disable=SC2086
  "${as_user[@]}" env PATH="$work/bin" /bin/bash "$work/install-deps.sh" $what >"$work/deps.out" 2>"$work/deps.err" ||
    status=$?
  if [[ $status == 64 && ! -s "$work/deps.out" ]] && grep -q "unknown option" "$work/deps.err" &&
    grep -qF 'usage: tools/install-deps.sh [--tests] [--web] [--package] [--bench] [--fuzz]' "$work/deps.err"; then
    pass "the dependency script refuses '$what' with its usage"
  else
    fail "the dependency script '$what': status $status: $(cat "$work/deps.out" "$work/deps.err")"
  fi
done

# The fuzz smoke where clang cannot build the libFuzzer target: it fails and
# says why, instead of passing without running.
for tool in bash dirname nproc mktemp rm cat tail; do ln -sf "$(command -v "$tool")" "$work/bin/$tool"; done
status=0
env PATH="$work/bin" bash "$tree/tools/fuzz.sh" --smoke >"$work/fuzz.out" 2>&1 || status=$?
if [[ $status != 0 ]] && grep -q 'libFuzzer' "$work/fuzz.out"; then pass "the fuzz smoke without libFuzzer fails"
else fail "the fuzz smoke without libFuzzer: status $status: $(cat "$work/fuzz.out")"; fi

finish
