#!/usr/bin/env bash
# Installs the Debian packages that building, playing and testing need, when
# they are missing. Uses apt-get, through sudo when not run as root.
#
#   tools/install-deps.sh [--tests] [--web] [--package] [--bench] [--fuzz]
#
# Without options: what building and playing need; each option adds what its
# part needs, and several may be given. Anything else is refused with the
# usage and status 64, before anything is installed.
set -euo pipefail

usage="usage: tools/install-deps.sh [--tests] [--web] [--package] [--bench] [--fuzz]"
want=()
for arg in "$@"; do
  case "$arg" in
    --tests | --web | --package | --bench | --fuzz) want+=("$arg") ;;
    -h | --help) echo "$usage"; exit 0 ;;
    *) echo "install-deps.sh: unknown option '$arg'" >&2; echo "$usage" >&2; exit 64 ;;
  esac
done
wanted() { [[ " ${want[*]:-} " == *" $1 "* ]]; }

# The table server: Boost.Beast and Boost.Asio (header-only) and OpenSSL.
build_packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev nlohmann-json3-dev libgtest-dev
                hershey-fonts-data libx11-dev gettext libboost1.81-dev libssl-dev)
# HAProxy in front of two table servers; curl for the installed server.
test_packages=(xvfb xdotool x11-apps imagemagick openbox weston libweston-10-dev haproxy curl)
# The browser build (--web): emscripten, which needs node-acorn to optimise;
# its test (--tests) also chromium, and npm installs the test's puppeteer-core.
web_build_packages=(emscripten node-acorn)
web_packages=("${web_build_packages[@]}" chromium)
# Print jobs on a CUPS server of the tests' own (--tests).
spooler_packages=(cups-daemon cups-client)
# Building the Debian package (--package), and checking it (--tests too).
package_packages=(dpkg-dev file)
package_check_packages=(lintian desktop-file-utils)
# Running the benchmarks (--bench).
bench_packages=(valgrind)
# The libFuzzer target (--fuzz, tools/fuzz.sh; its smoke run is one of the
# tests): clang and its fuzzer run-time.
fuzz_packages=(clang libclang-rt-dev)

packages=("${build_packages[@]}")
if wanted --tests; then
  packages+=("${test_packages[@]}" "${package_packages[@]}" "${package_check_packages[@]}" "${web_packages[@]}"
             "${fuzz_packages[@]}" "${spooler_packages[@]}")
  # Node may come from elsewhere than Debian with npm inside it; Debian's npm
  # only where there is none.
  command -v npm >/dev/null || packages+=(npm)
fi
if wanted --web; then packages+=("${web_build_packages[@]}"); fi
if wanted --package; then packages+=("${package_packages[@]}"); fi
if wanted --bench; then packages+=("${test_packages[@]}" "${bench_packages[@]}"); fi
if wanted --fuzz; then packages+=("${fuzz_packages[@]}"); fi

missing=()
for p in "${packages[@]}"; do
  [[ " ${missing[*]:-} " == *" $p "* ]] && continue  # named by two parts
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "install-deps.sh: installing packages needs root, and sudo is not there; as root, run:" >&2
  echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
