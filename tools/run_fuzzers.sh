#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz) and runs every one on its seeds, several at
# once. Without arguments each runs for a short while (the test command's stage): a fixed budget
# shared out over the rounds of targets that run at once, from the seeds alone each time, less the
# few that cost an allowance's own work (fuzz_seeds puts those in deep/). A deep run names the
# seconds, and optionally the most executions, per target; it reads every seed and keeps what it
# finds in fuzz-corpus/ for the next deep run:
#   bash tools/run_fuzzers.sh [seconds [runs]]
# QX_FUZZ_JOBS sets how many run at once (nproc); QX_FUZZ_ONLY, a pattern, picks targets by name;
# QX_FUZZ_BUILD names a build folder already configured with -DQX_FUZZ=ON (the sanitizer suite's)
# to build them in instead of build-fuzz.
# A crash, sanitizer report, leak, input over 20 s or run over 2 GB fails the run; the input that
# did it is kept in fuzz-artifacts/ of the folder the targets were built in (build-fuzz, or
# build-asan in the test command's stage).
set -euo pipefail
cd "$(dirname "$0")/.."
# Absolute paths throughout: a target may change its current folder (the puzzle loader reads
# from it).
dir=${QX_FUZZ_BUILD:-$PWD/build-fuzz}
jobs=${QX_FUZZ_JOBS:-$(nproc)}
# Wall seconds the short run may take, whatever the number of targets, and what of that each
# round of targets keeps for starting and ending its processes.
short_budget=100
round_slack=5

if [ -z "${QX_FUZZ_BUILD:-}" ]; then
  # Line tables are enough for the reports' stacks.
  flags="-O2 -g1 -DNDEBUG"
  cmake -S . -B "$dir" -DQX_FUZZ=ON -DQX_TESTS=OFF -DQX_BENCH=OFF \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" >/dev/null
fi
cmake --build "$dir" -j"$(nproc)" --target fuzz_targets

fuzzers=()
for f in "$dir"/tests/fuzz/*_fuzzer; do
  [ -x "$f" ] || continue
  [[ -z "${QX_FUZZ_ONLY:-}" || "$(basename "$f")" =~ $QX_FUZZ_ONLY ]] && fuzzers+=("$f")
done
if [ ${#fuzzers[@]} = 0 ]; then
  echo "fuzz: no fuzz targets were built"
  exit 1
fi
count=${#fuzzers[@]}
rounds=$(( (count + jobs - 1) / jobs ))
deep=0
[ -n "${1:-}" ] && deep=1
seconds=${1:-$(( short_budget / rounds - round_slack ))}
[ "$seconds" -ge 5 ] || seconds=5
runs=${2:-0}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=16
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
source tools/lsan_suppressions.sh
export LSAN_OPTIONS=$lsan_options
export SDL_AUDIODRIVER=dummy
began=$SECONDS
mkdir -p "$dir/fuzz-artifacts" "$dir/fuzz-results"
rm -f "$dir"/fuzz-results/*
# What a run finds: a deep run's finds are kept for the next, a short run's are thrown away.
finds=$dir/fuzz-corpus
if [ $deep = 0 ]; then
  finds=$dir/fuzz-short-corpus
  rm -rf "$finds"
fi

# Seeds made by the engine's own writers, next to the checked-in ones.
seeds=$dir/fuzz-seeds
rm -rf "$seeds"
mkdir -p "$dir/fuzz-tmp/seeds"
TMPDIR=$dir/fuzz-tmp/seeds "$dir/tests/fuzz/fuzz_seeds" "$seeds"

run_one() {
  local fuzzer=$1 name
  name=$(basename "$fuzzer")
  local work=$finds/$name log=$dir/fuzz-$name.log
  mkdir -p "$work"
  local corpora=("$work")
  [ -d "tests/fuzz/corpus/$name" ] && corpora+=("$PWD/tests/fuzz/corpus/$name")
  [ -d "$seeds/$name" ] && corpora+=("$seeds/$name")
  [ $deep = 1 ] && [ -d "$seeds/deep/$name" ] && corpora+=("$seeds/deep/$name")
  # Where the rounds before it ran over (a busy machine starts and ends processes slowly), a
  # short run's target has what is left of the budget.
  local given=$seconds
  if [ $deep = 0 ]; then
    local left=$(( began + short_budget - round_slack - SECONDS ))
    [ "$left" -lt "$given" ] && given=$(( left > 5 ? left : 5 ))
  fi
  local limits=(-max_total_time="$given" -timeout=20 -rss_limit_mb=2048)
  [ "$runs" -gt 0 ] && limits+=(-runs="$runs")
  # Temporary files (and the error log) of each target stay in a folder of its own.
  local tmp=$dir/fuzz-tmp/$name
  mkdir -p "$tmp"
  local start=$SECONDS
  if TMPDIR=$tmp "$fuzzer" "${limits[@]}" -close_fd_mask=3 -print_final_stats=1 \
       -artifact_prefix="$dir/fuzz-artifacts/$name-" "${corpora[@]}" >"$log" 2>&1; then
    local execs rss
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
    echo "fuzz: $name ${execs:-?} runs in $((SECONDS - start))s, peak ${rss:-?} MB," \
         "corpus $(find "$work" -type f | wc -l) inputs" >"$dir/fuzz-results/$name.ok"
  else
    { echo "fuzz: $name FAILED (log $log, inputs in $dir/fuzz-artifacts/)"
      tail -n 60 "$log"; } >"$dir/fuzz-results/$name.failed"
  fi
}

most=""
[ "$runs" -gt 0 ] && most=" (at most $runs runs)"
echo "fuzz: $count targets, ${seconds}s each$most, $jobs at once"
for fuzzer in "${fuzzers[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$fuzzer" &
done
wait

status=0
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer")
  if [ -f "$dir/fuzz-results/$name.ok" ]; then
    cat "$dir/fuzz-results/$name.ok"
  else
    cat "$dir/fuzz-results/$name.failed" 2>/dev/null || echo "fuzz: $name gave no result"
    status=1
  fi
done
echo "fuzz: $count targets in $((SECONDS - began))s"
exit $status
