#!/usr/bin/env bash
# Builds zarn with the fault shim, runs the fault-injection tests and the SIGKILL crash trials,
# and prints their figures.
#
#   faults/run.sh [BUILD_DIR]     the build folder, by default build (the one of `make test`)
#
# CRASH_TRIALS (default 300) and CRASH_ROUNDS (default 10) size the crash trials; CRASH_SEED
# repeats an earlier series. CMAKE_FLAGS are passed to the configure step; WERROR as in
# ci/common.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=ci/common.sh
source ci/common.sh faults

build=${1:-build}
jobs=$(nproc 2>/dev/null || echo 2)
# shellcheck disable=SC2086
cmake -S . -B "$build" "${werror_flag[@]}" ${CMAKE_FLAGS:-} >/dev/null
cmake --build "$build" -j "$jobs" --target zarn zarn_fault_shim zarn_fault_probe zarn_faults_test zarn_crash_trials

log=$(mktemp)
remove_on_exit "$log"

echo "== fault injection =="
"$build/faults/faults_test" 2>&1 | tee "$log"
cases=$(sed -n 's/^fault cases: \([0-9]*\) run.*/\1/p' "$log")
allocations=$(sed -n 's/^allocation failures: \([0-9]*\) positions.*/\1/p' "$log")

echo "== crash trials =="
seed=()
if [[ -n "${CRASH_SEED:-}" ]]; then
  seed=(--seed "$CRASH_SEED")
fi
"$build/faults/crash_trials" --zarn "$build/app/zarn" --trials "${CRASH_TRIALS:-300}" \
  --rounds "${CRASH_ROUNDS:-10}" --keep "$build/crash-trial-failure" "${seed[@]}" | tee "$log"
trials=$(sed -n 's/.* \([0-9]*\) trials run.*/\1/p' "$log")
killed=$(sed -n 's/.* \([0-9]*\) kills landed mid-run.*/\1/p' "$log")
lost=$(sed -n 's/.* \([0-9]*\) bytes lost.*/\1/p' "$log")
torn=$(sed -n 's/.* \([0-9]*\) torn,.*/\1/p' "$log")
unlogged=$(sed -n 's/.* \([0-9]*\) changes missing from the log.*/\1/p' "$log")
cut_ships=$(sed -n 's/.* \([0-9]*\) ships with their new FC and their old name bytes.*/\1/p' "$log")
cut_logs=$(sed -n 's/.* \([0-9]*\) logs whose last line is cut at a 4 KiB boundary.*/\1/p' "$log")

echo "faults: ${cases:-?} fault cases run (${allocations:-?} allocation failure positions), ${trials:-?} kill trials run (${killed:-?} mid-run), ${torn:-?} records torn, ${lost:-?} bytes lost, ${unlogged:-?} changes missing from the log; kills between two pages of a write: ${cut_ships:-?} ships with their new FC and old name bytes, ${cut_logs:-?} logs cut mid-line at a 4 KiB boundary"
