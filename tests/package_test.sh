#!/usr/bin/env bash
# The Debian package that tools/package.sh built: checked for its control
# fields, its files and (with lintian) Debian's rules, resolved by apt as
# `apt install ./vornadeli_*.deb` would, then unpacked into a scratch root and
# started from an empty folder far enough to show the title screen; beside it
# the game that `cmake --install` put into a folder, with the same files.
#
#   package_test.sh DEB INSTALLED_PREFIX BUILD_DIR BUILT_IN_DATA_DIR
#
# BUILD_DIR's vornadeli-headless draws the title page that the window is
# compared with. Needs no root and no container. Started with SDL's dummy
# video driver the game has no display to show; it is let run for a while and
# then sent SIGTERM, which SDL turns into a closed window: exit code 1 can only
# come from the title screen's key loop, the first place the program looks at
# its window's events, and only after the map picture was read. Under Xvfb the
# window is also photographed and compared with the title page that the
# headless runner draws.
set -euo pipefail

deb=$1
prefix=$2
build=$3
builtin_datadir=$4
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

for tool in dpkg-deb file lintian desktop-file-validate Xvfb xdotool xwd convert compare curl; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (tools/install-deps.sh --tests installs it)"; exit 1; }
done
[[ -f $deb ]] || { echo "FAIL: no package $deb"; exit 1; }
pass "checking $(basename "$deb")"

# ---- Control fields --------------------------------------------------------
[[ $(dpkg-deb -f "$deb" Package) == vornadeli ]] || fail "package name"
[[ $(dpkg-deb -f "$deb" Section) == games ]] || fail "section"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Only run-time libraries, each with the version the binary needs; SDL2 among them.
allowed=" libc6 libgcc-s1 libstdc++6 libsdl2-2.0-0 libssl3 "
IFS=',' read -ra deps <<<"$depends"
for dep in "${deps[@]}"; do
  name=$(sed -E 's/^ *([^ (]+).*/\1/' <<<"$dep")
  [[ $allowed == *" $name "* ]] || fail "unexpected dependency: $dep"
  [[ $dep == *"(>= "* ]] || fail "dependency without a version: $dep"
done
[[ $depends == *libsdl2-2.0-0* ]] || fail "SDL2 missing from Depends"

# ---- Files -----------------------------------------------------------------
expected="./usr/games/vornadeli
./usr/games/vornadeli-server
./usr/lib/systemd/system/vornadeli-server.service
./usr/libexec/vornadeli-table
./usr/share/vornadeli/page/client.css
./usr/share/vornadeli/page/client.js
./usr/share/vornadeli/page/index.html
./usr/share/vornadeli/page/screen.js
./usr/share/doc/vornadeli/docs/server.md
./usr/share/applications/vornadeli.desktop
./usr/share/doc/vornadeli/README.md
./usr/share/doc/vornadeli/changelog.gz
./usr/share/doc/vornadeli/copyright
./usr/share/doc/vornadeli/haproxy.cfg
./usr/share/doc/vornadeli/docs/behaviour.md
./usr/share/doc/vornadeli/docs/manual.md
./usr/share/doc/vornadeli/docs/screenshots/battle-en.png
./usr/share/doc/vornadeli/docs/screenshots/battle.png
./usr/share/doc/vornadeli/docs/screenshots/end.png
./usr/share/doc/vornadeli/docs/screenshots/ledger.png
./usr/share/doc/vornadeli/docs/screenshots/map.png
./usr/share/doc/vornadeli/docs/screenshots/setup.png
./usr/share/doc/vornadeli/docs/screenshots/title-en.png
./usr/share/doc/vornadeli/docs/screenshots/title.png
./usr/share/doc/vornadeli/docs/screenshots/turn-en.png
./usr/share/doc/vornadeli/docs/screenshots/turn.png
./usr/share/icons/hicolor/128x128/apps/vornadeli.png
./usr/share/icons/hicolor/256x256/apps/vornadeli.png
./usr/share/icons/hicolor/32x32/apps/vornadeli.png
./usr/share/icons/hicolor/48x48/apps/vornadeli.png
./usr/share/icons/hicolor/64x64/apps/vornadeli.png
./usr/share/locale/en/LC_MESSAGES/vornadeli.mo
./usr/share/man/man6/vornadeli.6.gz
./usr/share/man/man6/vornadeli-server.6.gz
./usr/share/lintian/overrides/vornadeli
./usr/share/vornadeli/VORNADEL.I"
actual=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)
if [[ $actual == "$(sort <<<"$expected")" ]]; then pass "files"; else
  fail "files differ:"
  diff <(sort <<<"$expected") <(echo "$actual") || true
fi
if dpkg-deb --fsys-tarfile "$deb" | tar -tv | grep -v ' root/root ' >/dev/null; then fail "files not owned by root"; fi
# The manual page and the changelog are of the version packed.
version=$(dpkg-deb -f "$deb" Version)
packed() { dpkg-deb --fsys-tarfile "$deb" | tar -xO "$1" | gzip -dc; }
th=$(packed ./usr/share/man/man6/vornadeli.6.gz | grep -m1 '^\.TH ' || true)
if [[ $th == *"\"Vornadeli $version\""* ]]; then pass "the manual page is of version $version"
else fail "the manual page's header is not of version $version: $th"; fi
newest=$(packed ./usr/share/doc/vornadeli/changelog.gz | head -1)
if [[ $newest == "vornadeli ($version) "* ]]; then pass "the changelog's newest entry is version $version"
else fail "the changelog's newest entry is not version $version: $newest"; fi

# Built with Debian's hardening: position independent, bound at load time,
# and with the fortified forms of the C library's calls.
dpkg-deb -x "$deb" "$work/unpacked"
program=$work/unpacked/usr/games/vornadeli
# (readelf's output is taken whole: grep -q would stop reading it early.)
header=$(readelf -h "$program") dynamic=$(readelf -d "$program") symbols=$(readelf --dyn-syms -W "$program")
if grep -Eq 'Type: +DYN' <<<"$header"; then pass "position independent"; else fail "not position independent"; fi
if grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic"; then pass "bound at load time"; else fail "not built with -z now"; fi
if grep -Eq ' __[a-z_]+_chk(@|$)' <<<"$symbols"; then pass "fortified calls"
else fail "no fortified calls: not built with _FORTIFY_SOURCE"; fi

# ---- Debian's rules ----------------------------------------------------------
# Errors and warnings fail; notes (I:) are shown only.
lintian --allow-root --info "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
if grep -E '^[EW]: ' "$work/lintian.log" >/dev/null; then fail "lintian"; else pass "lintian"; fi
dpkg-deb -x "$deb" "$work/validate"
if desktop-file-validate "$work/validate/usr/share/applications/vornadeli.desktop"; then pass "desktop entry"
else fail "desktop entry"; fi

# ---- What `apt install ./vornadeli_*.deb` would do ---------------------------
# apt is asked with the machine's packages but as if no vornadeli were
# installed (a copy of dpkg's status without its entry), so that the answer
# does not depend on whether, and in which version, the game is on this
# machine already: installed, apt would only say it is the newest version.
without_game() {  # STATUS_FILE: the status without the entry of vornadeli
  awk 'BEGIN { RS = ""; ORS = "\n\n" } !/(^|\n)Package: vornadeli(\n|$)/' "$1"
}
apt_resolves() {  # STATUS_FILE WHAT
  without_game "$1" >"$work/status"
  if apt-get install --simulate --no-install-recommends -o Dir::State::status="$work/status" "$deb" \
    >"$work/apt.log" 2>&1 && grep -E '^Inst vornadeli ' "$work/apt.log" >/dev/null; then
    pass "apt resolves the dependencies ($2)"
  else
    cat "$work/apt.log"
    fail "apt cannot install the package ($2)"
  fi
}
if command -v apt-get >/dev/null && [[ -r /var/lib/dpkg/status ]]; then
  apt_resolves /var/lib/dpkg/status "this machine"
  # The same machine with this very package installed already, as dpkg
  # records it: its control fields and the status.
  { cat /var/lib/dpkg/status; echo; dpkg-deb -f "$deb" | sed "/^$/d"; echo "Status: install ok installed"; echo
  } >"$work/status.installed"
  apt_resolves "$work/status.installed" "with the game installed already"
fi

# ---- The installed game, from a scratch root and an empty folder ------------
root=$work/root
dpkg-deb -x "$deb" "$root"
game=$root/usr/games/vornadeli
mkdir -p "$work/elsewhere"

# `cmake --install` into a folder of its own: the same files, the game in bin/.
installed=$(cd "$prefix" && find . -type f | sort)
if [[ $installed == "$(sed 's|^\./usr/games/|./bin/|; s|^\./usr/|./|' <<<"$expected" | sort)" ]]; then
  pass "cmake --install puts the game in bin/ and the rest in share/"
else
  fail "cmake --install files differ:"
  diff <(sed 's|^\./usr/games/|./bin/|; s|^\./usr/|./|' <<<"$expected" | sort) <(echo "$installed") || true
fi

# Starts PROGRAM in the background from an empty folder, its pid in
# $game_pid; standard output and error go to LOG.out and LOG.err.
start_game() {
  local log=$1 program=$2
  shift 2
  (cd "$work/elsewhere" && exec env VORNADELI_PRINTER="$work/printer.txt" XDG_STATE_HOME="$work/state" "$@" "$program" \
    </dev/null >"$log.out" 2>"$log.err") &
  game_pid=$!
  pids+=("$game_pid")
}
finish_game() {  # waits for the game; its exit status in $status
  status=0
  wait "$game_pid" || status=$?
}

# Both installed games, side by side.
start_game "$work/dummy" "$game" SDL_VIDEODRIVER=dummy
deb_pid=$game_pid
start_game "$work/prefix" "$prefix/bin/vornadeli" SDL_VIDEODRIVER=dummy
prefix_pid=$game_pid
sleep 3  # far longer than the start takes, so that a busy machine gets there too
for run in "dummy $deb_pid the packaged game" "prefix $prefix_pid the game installed by cmake"; do
  read -r log game_pid what <<<"$run"
  if kill -0 "$game_pid" 2>/dev/null; then
    kill -TERM "$game_pid"
    finish_game
    if [[ $status == 1 ]]; then pass "$what reached the title screen and closed with code 1"
    else fail "$what ended with $status on SIGTERM"; fi
  else
    finish_game
    fail "$what stopped by itself with $status"
  fi
  [[ -s $work/$log.err ]] && fail "$what: messages on standard error: $(cat "$work/$log.err")"
  [[ -s $work/$log.out ]] && fail "$what: text on standard output: $(cat "$work/$log.out")"
done
[[ -f $work/printer.txt ]] || fail "the printer file was not opened"

Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
display=:$(head -1 "$work/display")
start_game "$work/x11" "$game" DISPLAY="$display"
window=$(DISPLAY=$display timeout 10 xdotool search --sync --onlyvisible --name '^Vornadeli$' | head -1 || true)
if [[ -n $window ]]; then
  sleep 1  # the title is drawn and the window painted
  DISPLAY=$display xwd -id "$window" -silent | convert xwd:- "$work/window.png"
  kill -TERM "$game_pid"
  finish_game
  [[ $status == 1 ]] || fail "the game under Xvfb ended with $status"
  "$build/vornadeli-headless" --keys /dev/null --printer "$work/headless.txt" --page1 "$work/title.png" || true
  # The window back at the page's size, one pixel a pixel.
  convert "$work/window.png" -filter point -resize '720x348!' -threshold 50% "$work/shown.png"
  # The fixed parts of the title: all but the clock and its corner.
  for region in 720x141+0+0 420x198+300+150; do
    convert "$work/shown.png" -crop "$region" +repage "$work/a.png"
    convert "$work/title.png" -crop "$region" +repage "$work/b.png"
    differ=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)
    if [[ $differ == 0 ]]; then pass "the window shows the title ($region)"
    else fail "the window differs from the title in $region: $differ pixels"; fi
  done
else
  fail "no window under Xvfb: $(cat "$work/x11.err")"
fi

# Both installed games find the English catalogue of their own tree: with no
# display to be had they say so in English.
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
for run in "english-deb $game the packaged game" "english-prefix $prefix/bin/vornadeli the game installed by cmake"; do
  read -r log program what <<<"$run"
  status=0
  (cd "$work/elsewhere" && exec timeout 30 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER LANGUAGE=en \
    XDG_RUNTIME_DIR="$work/runtime" VORNADELI_PRINTER="$work/printer.txt" "$program" \
    </dev/null >"$work/$log.out" 2>"$work/$log.err") || status=$?
  if [[ $status == 1 ]] && grep -qx 'This game runs only on Hercules graphics...' "$work/$log.out"; then
    pass "$what speaks English with LANGUAGE=en"
  else
    fail "$what with LANGUAGE=en and no display: status $status, $(cat "$work/$log.out" "$work/$log.err")"
  fi
done

# Both installed servers find their page and their games' program in their
# own tree, listen, and make a table. Started as root, a server runs as
# nobody, who must be able to reach its state folder and the install.
chmod 711 "$work" "$(dirname "$prefix")"
for run in "server-deb $root/usr/games/vornadeli-server the packaged server" \
           "server-prefix $prefix/bin/vornadeli-server the server installed by cmake"; do
  read -r log program what <<<"$run"
  "$program" --listen 127.0.0.1:0 --state "$work/$log-tables" >"$work/$log.out" 2>"$work/$log.err" &
  server_pid=$!
  pids+=("$server_pid")
  for _ in $(seq 100); do grep -q listening "$work/$log.out" 2>/dev/null && break; sleep 0.05; done
  port=$(sed -nE '1s|.*listening on http://127\.0\.0\.1:([0-9]+) .*|\1|p' "$work/$log.out")
  if [[ -n $port ]] && curl -fs "http://127.0.0.1:$port/" | grep -q 'Vornadeli' &&
    curl -fs "http://127.0.0.1:$port/page/screen.js" >/dev/null &&
    curl -fs -X POST -H 'Content-Type: application/json' -d '{"players":2}' "http://127.0.0.1:$port/api/tables" |
      grep -q '"id"'; then
    pass "$what serves its page and makes a table"
  else
    fail "$what: $(cat "$work/$log.out" "$work/$log.err")"
  fi
  kill -TERM "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
done

# Without the picture in the scratch root the game stops with code 2 and
# names the file, unless a picture is in the data folder built into the
# program (the only folder outside the scratch root it looks in).
if [[ ! -e $builtin_datadir/VORNADEL.I && ! -L $builtin_datadir/VORNADEL.I ]]; then
  rm "$root/usr/share/vornadeli/VORNADEL.I"
  start_game "$work/nomap" "$game" SDL_VIDEODRIVER=dummy
  for _ in $(seq 100); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.05; done
  kill -TERM "$game_pid" 2>/dev/null || true
  finish_game
  if [[ $status == 2 ]] && grep -q 'VORNADEL.I' "$work/nomap.err"; then pass "without its map the game stops with code 2"
  else fail "without its map: status $status, $(cat "$work/nomap.err")"; fi
fi

if [[ $failures -gt 0 ]]; then
  echo "$failures failed"
  exit 1
fi
echo "package checked"
