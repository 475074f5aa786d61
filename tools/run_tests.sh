#!/usr/bin/env bash
# Sets up, builds and runs every test: a normal build, then one with ASan and UBSan, then the fuzzers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
source tools/lsan_suppressions.sh
jobs=$(nproc)
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export LIBGL_ALWAYS_SOFTWARE=1
# Every suite runs on an X server of its own here, so a test program that finds no display is
# broken: it fails instead of skipping.
export CI=${CI:-true}

# Prints how long a stage took, so that the CI time can be read off one run.
timed() {
  local name=$1 start=$SECONDS; shift
  "$@"
  echo "time: $name $((SECONDS - start)) s"
}

run_suite() {
  local dir=$1; shift
  # Line tables are enough for test failures and sanitizer stacks, and build much faster.
  # Warnings are errors here, for both compilers, so a warning cannot land unnoticed.
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_WERROR=ON \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$opt -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$opt -g1 -DNDEBUG" \
        "$@" >/dev/null
  timed "$dir build" cmake --build "$dir" -j"$jobs"
  # Each test program starts an X server of its own (tests/CMakeLists.txt); a build that
  # registered no tests fails rather than passing having run nothing.
  timed "$dir tests" ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs"
}

opt=-O2 run_suite build
# The sanitizer suite is built with clang and the fuzzers' coverage, so that the fuzz targets
# link against the same compiled libraries instead of a build of their own.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=$lsan_options \
  opt=-O1 run_suite build-asan -DQX_SANITIZE=ON -DQX_FUZZ=ON -DQX_BENCH=OFF \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

timed fuzz env QX_FUZZ_BUILD="$PWD/build-asan" bash tools/run_fuzzers.sh
echo "all tests passed"
