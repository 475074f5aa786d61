#!/usr/bin/env bash
# Sets up, builds and runs the game. Only the game is built (its libraries, the media generator
# and the media it draws); the test command builds the tests and benchmarks too.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target gridmaven
exec ./build/gridmaven "$@"
