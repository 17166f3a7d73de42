#!/usr/bin/env bash
# Runs a test of node alone: node_test.sh TEST.mjs ARGS... Skips with status
# 77, saying why, where there is no node, unless every test must run.
set -euo pipefail
if ! command -v node >/dev/null; then
  if [[ -n ${VORNADELI_NO_SKIPS:-} ]]; then
    echo "FAIL: no node; tools/install-deps.sh --tests installs it"
    exit 1
  fi
  echo "SKIPPED: no node; tools/install-deps.sh --tests installs it"
  exit 77
fi
exec node "$@"
