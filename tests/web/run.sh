#!/usr/bin/env bash
# The browser test: the web build in Debian's chromium against the headless
# runner. Brings the web build up to date when it is configured, installs
# puppeteer-core from the lock file with npm ci (no browser download, no
# install scripts), then runs web_test.mjs. Skips with status 77 and says why
# when the web build cannot be had.
#   run.sh SOURCE_DIR BUILD_DIR WEB_BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$1 build_dir=$2 web_build=$3
# Where the whole test command runs (tools/check.sh), every test must run.
skip() {
  if [[ -n ${VORNADELI_NO_SKIPS:-} ]]; then
    echo "FAIL: $*"
    exit 1
  fi
  echo "SKIPPED: $*"
  exit 77
}
command -v emcc >/dev/null || skip "no emscripten (emcc), so no web build; tools/install-deps.sh --tests installs it"
[[ -f $web_build/CMakeCache.txt ]] ||
  skip "the web build is not configured: cmake --preset web && cmake --build --preset web (tools/check.sh does it)"
command -v node >/dev/null || skip "no node"
command -v npm >/dev/null || skip "no npm"
[[ -x ${CHROMIUM:-/usr/bin/chromium} ]] || skip "no chromium at ${CHROMIUM:-/usr/bin/chromium}"

# The page is what the sources say.
if ! NODE_PATH=/usr/share/nodejs cmake --build "$web_build" >"$build_dir/web-build.log" 2>&1; then
  cat "$build_dir/web-build.log"
  exit 1
fi

deps=$build_dir/web-test-deps
if ! cmp -s "$here/package-lock.json" "$deps/package-lock.json" || [[ ! -d $deps/node_modules/puppeteer-core ]]; then
  rm -rf "$deps"
  mkdir -p "$deps"
  cp "$here/package.json" "$here/package-lock.json" "$deps/"
  (cd "$deps" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi

exec node "$here/web_test.mjs" --web "$web_build/web" --headless "$build_dir/vornadeli-headless" --deps "$deps" \
  --work "$build_dir/web-test-work"
