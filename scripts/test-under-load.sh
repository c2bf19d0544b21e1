#!/bin/sh
# Runs the whole test suite while the machine is kept busy, so that a change
# can be checked against a loaded machine: a test that waits a fixed time
# instead of for its condition fails here. The load is two busy processes per
# core (stress-ng when installed, `./scripts/install-deps.sh --load` installs
# it; plain shell loops otherwise), running at the suite's own priority.
#
#   test-under-load.sh [--runs N] [--per-core K] [ctest arguments]
#
# Each run prints its result, its time and the load average at its end; the
# script fails when any run failed. Nothing is rerun.
set -eu
cd "$(dirname "$0")/.."
runs=1
per_core=2
while [ $# -gt 0 ]; do
  case "$1" in
  --runs) runs=$2; shift 2 ;;
  --per-core) per_core=$2; shift 2 ;;
  *) break ;;
  esac
done
# Installed and built before the load starts; each run below finds both done.
./scripts/install-deps.sh
./scripts/build.sh

workers=$(( $(nproc) * per_core ))
load_pids=""
stop_load() {
  for pid in $load_pids; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $load_pids; do
    wait "$pid" 2>/dev/null || true
  done
  load_pids=""
}
trap stop_load EXIT
trap 'stop_load; exit 130' INT TERM
if command -v stress-ng >/dev/null 2>&1; then
  stress-ng --cpu "$workers" --cpu-method all --quiet &
  load_pids=$!
  echo "load: stress-ng, $workers CPU workers"
else
  i=0
  while [ "$i" -lt "$workers" ]; do
    sh -c 'while :; do :; done' &
    load_pids="$load_pids $!"
    i=$((i + 1))
  done
  echo "load: $workers busy loops"
fi

failed=0
run=1
while [ "$run" -le "$runs" ]; do
  start=$(date +%s)
  if ./scripts/test.sh "$@"; then
    result=passed
  else
    result=FAILED
    failed=$((failed + 1))
  fi
  echo "run $run of $runs: $result in $(( $(date +%s) - start )) s, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  run=$((run + 1))
done
[ "$failed" -eq 0 ]
