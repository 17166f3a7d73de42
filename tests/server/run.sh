#!/usr/bin/env bash
# The table server's test: installs puppeteer-core and ws from the lock file
# with npm ci (no browser download, no install scripts), then runs
# server_test.mjs against the build's vornadeli-server. Debian's chromium,
# node and npm come from tools/install-deps.sh --tests.
#   run.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build_dir=$2
for tool in node npm; do command -v "$tool" >/dev/null || { echo "FAIL: no $tool (tools/install-deps.sh --tests)"; exit 1; }; done
[[ -x ${CHROMIUM:-/usr/bin/chromium} ]] || { echo "FAIL: no chromium (tools/install-deps.sh --tests)"; exit 1; }
deps=$build_dir/server-test-deps
if ! cmp -s "$here/package-lock.json" "$deps/package-lock.json" || [[ ! -d $deps/node_modules/ws ]]; then
  rm -rf "$deps"
  mkdir -p "$deps"
  cp "$here/package.json" "$here/package-lock.json" "$deps/"
  (cd "$deps" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi
command -v haproxy >/dev/null || { echo "FAIL: no haproxy (tools/install-deps.sh --tests)"; exit 1; }
# Started as root, the server runs as nobody, who must reach the tables'
# folders: the scratch folder is one of its own under the shared temporary
# folder, open to pass through, whatever the folders around the build are.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vornadeli-server-test.XXXXXX")
chmod 711 "$scratch"
trap 'rm -rf "$scratch"' EXIT
work=$scratch/work
# The same for the programs: run from a copy there, as the build folder may
# lie in a folder closed to others.
bin=$build_dir
if [[ $(id -u) == 0 ]]; then
  bin=$scratch/bin
  mkdir -m 755 "$bin"
  cp -r "$build_dir"/{vornadeli-server,vornadeli-table,vornadeli-headless,table-reference,VORNADEL.I,server-page} "$bin/"
  [[ -d $build_dir/locale ]] && cp -r "$build_dir/locale" "$bin/"
  chmod -R a+rX "$bin"
fi
node --test-reporter=tap "$here/server_test.mjs" --bin "$bin" --source "$1" --deps "$deps" --work "$work"
