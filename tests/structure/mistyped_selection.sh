#!/usr/bin/env bash
# scripts/test with a selection that matches no test must fail: a mistyped name is not a pass.
# Configured in a folder of its own, so the build under test is left as it is.
set -u
root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
VEXARO_TEST_BUILD_DIR="$scratch/build" "$root/scripts/test" -R '^no_test_has_this_name$' >"$scratch/out" 2>&1
status=$?
if (( status == 0 )); then
  echo "scripts/test exited 0 on a selection that matches no test:"
  cat "$scratch/out"
  exit 1
fi
grep -q "No tests were found" "$scratch/out" || { echo "unexpected failure (exit $status):"; cat "$scratch/out"; exit 1; }
echo "refused with exit $status"
