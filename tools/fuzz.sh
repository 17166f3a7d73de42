#!/usr/bin/env bash
# A long fuzz run: whole games from random start times and random keys, with
# the game state and both pages checked after every key.
#
#   tools/fuzz.sh [SECONDS] [--sweep]
#   tools/fuzz.sh --server [SECONDS]
#   tools/fuzz.sh --smoke
#
# With clang and libFuzzer (tools/install-deps.sh --fuzz) it builds the
# libFuzzer target with AddressSanitizer and UndefinedBehaviorSanitizer
# (preset fuzz) and runs it for SECONDS (default 600) on the corpus in
# build-fuzz/corpus; an input that breaks an invariant, hangs or crashes is
# kept in build-fuzz/artifacts, and ./build-fuzz/vornadeli_fuzz FILE plays it
# again. Without them, or with --sweep, it runs the seeded sweep of the test
# suite in the sanitizer build for as long. Both end with one line of figures.
# --smoke builds the libFuzzer target and runs 300 cases from a fixed seed,
# so that tools/check.sh keeps it building; without libFuzzer it fails.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=600
sweep=0
smoke=0
server=0
for arg in "$@"; do
  case "$arg" in
    --sweep) sweep=1 ;;
    --smoke) smoke=1 ;;
    --server) server=1 ;;
    ''|*[!0-9]*) echo "usage: tools/fuzz.sh [SECONDS] [--sweep | --server]" >&2; exit 64 ;;
    *) seconds=$arg ;;
  esac
done
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

have_libfuzzer() {
  command -v clang++ >/dev/null 2>&1 || return 1
  local probe
  probe=$(mktemp -d)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/probe.cpp"
  clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1
  local status=$?
  rm -rf "$probe"
  return $status
}

# One message of every kind a page sends, to start from.
server_seeds() {
  mkdir -p "$1"
  printf '{"t":"hello","token":"0123456789abcdef0123456789ABCDEF"}' >"$1/hello"
  printf '{"t":"key","k":[0,77]}' >"$1/key"
  printf '{"t":"name","name":"\xc3\x85sa"}' >"$1/name"
  printf '{"t":"start"}' >"$1/start"
  printf '{"t":"standin","seat":3,"on":true}' >"$1/standin"
  printf '{"t":"ping"}' >"$1/ping"
}

if [[ $smoke -eq 1 ]]; then
  if ! have_libfuzzer; then
    echo "fuzz.sh: clang cannot build a libFuzzer target here (tools/install-deps.sh --fuzz installs clang" \
         "and libclang-rt-dev): the fuzz smoke cannot run" >&2
    exit 1
  fi
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz --parallel "$jobs" --target vornadeli_fuzz
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  mkdir "$scratch/corpus"
  if ! ./build-fuzz/vornadeli_fuzz -seed=1 -runs=300 -max_len=4096 -len_control=0 \
    -artifact_prefix="$scratch/" "$scratch/corpus" >"$scratch/log" 2>&1; then
    cat "$scratch/log"
    exit 1
  fi
  tail -n 1 "$scratch/log"
  cmake --build --preset fuzz --parallel "$jobs" --target vornadeli_server_fuzz
  server_seeds "$scratch/messages"
  if ! ./build-fuzz/vornadeli_server_fuzz -seed=1 -runs=20000 -max_len=1024 \
    -artifact_prefix="$scratch/" "$scratch/messages" >"$scratch/server-log" 2>&1; then
    cat "$scratch/server-log"
    exit 1
  fi
  tail -n 1 "$scratch/server-log"
  exit 0
fi

if [[ $server -eq 1 ]]; then
  have_libfuzzer || { echo "libFuzzer not found (tools/install-deps.sh --fuzz)" >&2; exit 1; }
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz --parallel "$jobs" --target vornadeli_server_fuzz
  mkdir -p build-fuzz/server-corpus build-fuzz/server-artifacts
  [[ -n "$(ls -A build-fuzz/server-corpus)" ]] || server_seeds build-fuzz/server-corpus
  exec ./build-fuzz/vornadeli_server_fuzz -max_total_time="$seconds" -max_len=1024 -timeout=10 \
    -artifact_prefix=build-fuzz/server-artifacts/ -print_final_stats=1 build-fuzz/server-corpus
fi

if [[ $sweep -eq 0 ]] && have_libfuzzer; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz --parallel "$jobs" --target vornadeli_fuzz
  mkdir -p build-fuzz/corpus build-fuzz/artifacts
  # Random games of one to three thousand keys to start from: libFuzzer on
  # its own begins with inputs of a few bytes, which end at the title screen.
  if [[ -z "$(ls -A build-fuzz/corpus)" ]]; then
    for i in $(seq 1 32); do
      head -c $((1000 + RANDOM % 2500)) /dev/urandom >"build-fuzz/corpus/seed-$i"
    done
  fi
  exec ./build-fuzz/vornadeli_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=60 -rss_limit_mb=4096 \
    -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 build-fuzz/corpus
fi

echo "libFuzzer not used: running the seeded sweep for $seconds seconds" >&2
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize --parallel "$jobs" --target vornadeli_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  VORNADELI_FUZZ_SECONDS="$seconds" ./build-sanitize/vornadeli_tests --gtest_filter=FuzzSweepTest.SeededGamesKeepEveryInvariant
