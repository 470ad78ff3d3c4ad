#!/usr/bin/env bash
# Builds the history reader fuzz target with clang and runs it for a bounded
# time over damaged database files. Usage: fuzz/run-history-fuzz.sh [seconds]   (default 60)
# New inputs go to build-fuzz/corpus/history; the seed corpus in fuzz/corpus/history
# (written by fuzz/make-history-seeds.py) is only read. A failing input is saved in build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build_dir=${KELVO_FUZZ_BUILD_DIR:-build-fuzz}

if ! command -v clang++ >/dev/null; then
  echo "clang++ not found: scripts/deps.sh installs clang and libclang-rt-14-dev" >&2
  exit 1
fi
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S fuzz -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
fi
cmake --build "$build_dir" --target history_reader_fuzzer

mkdir -p "$build_dir/corpus/history" "$build_dir/crashes"
exec "$build_dir/history_reader_fuzzer" \
  -max_total_time="$seconds" -max_len=65536 -timeout=20 -print_final_stats=1 \
  -artifact_prefix="$build_dir/crashes/" \
  "$build_dir/corpus/history" fuzz/corpus/history
