#!/usr/bin/env bash
# Builds the board write benchmark in an optimised build of its own, with symbols for perf
# (build-bench/, or $QUELLIT_BENCH_DIR), and runs it on a board kept on the build disk, so that
# flushing to disk counts as it does for the real board. Each benchmark runs 9 times, the runs
# of all of them shuffled together, so that a machine that speeds up or slows down on the way
# weighs on both sides of the ratio alike; the ratio is of the medians. Arguments go to the
# benchmark program after these and win over them, for example --benchmark_filter=Board or
# --benchmark_repetitions=5.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUELLIT_BENCH_DIR:-$root/build-bench}"
jobs="${QUELLIT_JOBS:-3}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLIT_BUILD_BENCH=ON \
  -DQUELLIT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$jobs" --target BoardWriteBench
BOARD_BENCH_DIR="$build/boards" "$build/bench/BoardWriteBench" --benchmark_repetitions=9 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"
