#!/usr/bin/env bash
# Builds the board write benchmark in an optimised build of its own, with symbols for perf
# (build-bench/, or $QUELLIT_BENCH_DIR), and runs it on a board kept on the build disk, so that
# flushing to disk counts as it does for the real board. Arguments go to the benchmark program, for example
# --benchmark_filter=Board or --benchmark_repetitions=5.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUELLIT_BENCH_DIR:-$root/build-bench}"
jobs="${QUELLIT_JOBS:-3}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLIT_BUILD_BENCH=ON \
  -DQUELLIT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$jobs" --target BoardWriteBench
BOARD_BENCH_DIR="$build/boards" "$build/bench/BoardWriteBench" "$@"
