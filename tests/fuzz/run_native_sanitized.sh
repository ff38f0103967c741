#!/usr/bin/env bash
# Builds the core, the unit tests and the fuzz target with clang under
# AddressSanitizer + UndefinedBehaviorSanitizer, runs the unit tests (leak
# checks included) and fixed-seed fuzz campaigns: over the blocks, and over
# the signal file readers (a fifth as many runs: each writes and reads files).
# Usage: run_native_sanitized.sh <build dir> [fuzz runs]
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
dir="$1"
runs="${2:-20000}"
CC=clang CXX=clang++ cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHFW_HOST=None \
  -DHFW_SANITIZE=ON -DHFW_FUZZ=ON -DHFW_BUILD_BENCH=OFF > "$dir.log" 2>&1 || { cat "$dir.log"; exit 1; }
cmake --build "$dir" -j"$(nproc)" --target hfw_unit_tests hfw_fuzz_blocks hfw_fuzz_files >> "$dir.log" 2>&1 || { tail -40 "$dir.log"; exit 1; }
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== unit tests under AddressSanitizer/LeakSanitizer/UBSan"
"$dir/tests/hfw_unit_tests" --gtest_brief=1
echo "== fuzzing the block entry functions: $runs runs, seed 1"
rm -rf "$dir/fuzz-corpus"; mkdir -p "$dir/fuzz-corpus"
"$dir/tests/hfw_fuzz_blocks" -seed=1 -runs="$runs" -max_len=2048 -rss_limit_mb=4096 -timeout=20 \
  -print_final_stats=1 "$dir/fuzz-corpus" 2>&1 | tail -15
echo "fuzz campaign: $runs runs, no crash, no leak"
fileRuns=$((runs / 5))
echo "== fuzzing the signal file readers: $fileRuns runs, seed 1"
rm -rf "$dir/fuzz-files-corpus"; mkdir -p "$dir/fuzz-files-corpus"
"$dir/tests/hfw_fuzz_files" -seed=1 -runs="$fileRuns" -max_len=4096 -len_control=0 -rss_limit_mb=2048 -timeout=20 \
  -artifact_prefix="$dir/" -print_final_stats=1 "$dir/fuzz-files-corpus" 2>&1 | tail -8
echo "file fuzz campaign: $fileRuns runs, no crash, no leak"
