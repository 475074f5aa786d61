#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz) and runs each one for a short while on its
# seeds; any crash, sanitizer report or leak fails. QX_FUZZ_SECONDS changes the time per target.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-fuzz
seconds=${QX_FUZZ_SECONDS:-20}
cmake -S . -B "$dir" -DQX_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j"$(nproc)"

# Fuzzers that make temporary files make them here, not in the shared temporary folder.
export TMPDIR=$PWD/$dir/fuzz-tmp
mkdir -p "$TMPDIR" "$dir/fuzz-artifacts"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=16
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
found=0
for fuzzer in "$dir"/tests/fuzz/*_fuzzer; do
  [ -x "$fuzzer" ] || continue
  found=1
  name=$(basename "$fuzzer")
  work=$dir/fuzz-corpus/$name
  mkdir -p "$work"
  corpora=("$work")
  if [ -d "tests/fuzz/corpus/$name" ]; then corpora+=("tests/fuzz/corpus/$name"); fi
  log=$dir/fuzz-$name.log
  echo "fuzz: $name for ${seconds}s"
  if ! "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$dir/fuzz-artifacts/$name-" "${corpora[@]}" >"$log" 2>&1; then
    echo "fuzz: $name FAILED (log $log, inputs in $dir/fuzz-artifacts/)"
    tail -n 60 "$log"
    status=1
  else
    grep -E "stat::number_of_executed_units" "$log" | sed "s/^/fuzz: $name /" || true
  fi
done
if [ "$found" = 0 ]; then
  echo "fuzz: no fuzz targets were built"
  exit 1
fi
exit $status
