#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ (ASan and UBSan, no recovery) and runs each for a
# bounded time over a fresh copy of its committed corpus; prints the executions per target and
# their total, and fails when any target finds a crash.
#
#   fuzz/run.sh [BUILD_DIR] [-max_total_time=SECONDS] [-jobs=N]
#
# BUILD_DIR defaults to build-fuzz in the project, beside build (`make fuzz` passes the same);
# SECONDS (per target, default 30) can also come from FUZZ_TIME. The targets run N at a time
# (default: four at a time when the machine has four cores or more, else one by one). A crash
# leaves its input as BUILD_DIR/fuzz-run/TARGET/crash-*; keep it as
# fuzz/corpus/TARGET/regression-NAME once the bug is fixed. WERROR as in ci/common.sh.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(dirname "$here")"
# shellcheck source=ci/common.sh
source "$source_dir/ci/common.sh" fuzz
build_dir="$source_dir/build-fuzz"
seconds="${FUZZ_TIME:-30}"
cores="$(nproc 2>/dev/null || echo 1)"
jobs=1
if [ "$cores" -ge 4 ]; then
  jobs=4
fi

for argument in "$@"; do
  case "$argument" in
    -max_total_time=*) seconds="${argument#*=}" ;;
    -jobs=*) jobs="${argument#*=}" ;;
    -*) echo "run.sh: unknown option $argument" >&2; exit 2 ;;
    *) build_dir="$argument" ;;
  esac
done
case "$seconds" in
  '' | *[!0-9]*) echo "run.sh: -max_total_time needs a whole number of seconds" >&2; exit 2 ;;
esac
mkdir -p "$build_dir"
build_dir="$(cd "$build_dir" && pwd)"

# libFuzzer's runtime ships apart from the compiler on Debian; install what is missing.
fuzzer_links() {
  local probe
  probe="$(mktemp -d)"
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n' \
    >"$probe/probe.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1
  local status=$?
  rm -rf "$probe"
  return $status
}
if ! command -v clang++ >/dev/null 2>&1 || ! fuzzer_links; then
  apt_install clang-14 libclang-rt-14-dev
  if ! command -v clang++ >/dev/null 2>&1 && [ -x /usr/bin/clang++-14 ]; then
    export CXX=/usr/bin/clang++-14
  fi
fi
compiler="${CXX:-clang++}"
case "$compiler" in
  *clang++*) ;;
  *) compiler=clang++ ;;
esac

echo "== building the fuzz targets in $build_dir =="
cmake -S "$source_dir" -B "$build_dir" -DZARN_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$compiler" "${werror_flag[@]}" \
  >"$build_dir/configure.log" 2>&1 ||
  { cat "$build_dir/configure.log"; exit 1; }
cmake --build "$build_dir" --target zarn_fuzz_targets -j "$cores"

# Per target: how long an input may be, and what else libFuzzer is told. A record file input is
# two halves, each repeated into a file: at 256 bytes either half holds a whole record of free
# bytes, and a longer one would only add more records of the same bytes; the inputs start at full
# length at once, as shorter halves constrain every record.
targets=(xstring_fuzzer record_files_fuzzer code_list_fuzzer field_codec_fuzzer fc_index_fuzzer)
declare -A options=(
  [xstring_fuzzer]="-max_len=1024"
  [record_files_fuzzer]="-max_len=256 -len_control=0"
  [code_list_fuzzer]="-max_len=256"
  [field_codec_fuzzer]="-max_len=256"
  [fc_index_fuzzer]="-max_len=256"
)

run_dir="$build_dir/fuzz-run"
rm -rf "$run_dir"
mkdir -p "$run_dir"

run_target() {
  local target="$1"
  local dir="$run_dir/$target"
  mkdir -p "$dir"
  cp -R "$here/corpus/$target" "$dir/corpus"
  local status=0
  # shellcheck disable=SC2086
  (cd "$dir" && "$build_dir/fuzz/$target" ${options[$target]} -max_total_time="$seconds" \
    -timeout=25 -print_final_stats=1 -artifact_prefix="$dir/" corpus >"$dir/log" 2>&1) ||
    status=$?
  echo "$status" >"$dir/status"
}

echo "== fuzzing ${#targets[@]} targets for $seconds s each, $jobs at a time, in $run_dir =="
running=0
for target in "${targets[@]}"; do
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

total=0
failed=0
for target in "${targets[@]}"; do
  dir="$run_dir/$target"
  status="$(cat "$dir/status" 2>/dev/null || echo "not run")"
  executions="$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$dir/log" | tail -1)"
  crashes="$(find "$dir" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) | sort)"
  if [ -z "$executions" ]; then
    # No final statistics: the target died before libFuzzer could print them.
    executions=0
    [ "$status" != 0 ] || status="no statistics"
  fi
  total=$((total + executions))
  printf '%-22s executions: %10d   exit status: %s\n' "$target" "$executions" "$status"
  if [ "$status" != 0 ] || [ -n "$crashes" ]; then
    failed=1
    echo "---- $target failed; the end of its log ($dir/log):"
    grep -v '^"' "$dir/log" | tail -40
    for crash in $crashes; do
      echo "---- reproducer: $crash (run: $build_dir/fuzz/$target $crash)"
    done
  fi
done
printf '%-22s executions: %10d\n' "total" "$total"

if [ "$failed" != 0 ]; then
  echo "== fuzzing found a crash or could not run ==" >&2
  exit 1
fi
echo "== no crash =="
