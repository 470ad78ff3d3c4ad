#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs one of them for a bounded time.
#   fuzz/run-fuzz.sh <target> [seconds] [libFuzzer flags...]   (default 60 seconds)
#   fuzz/run-fuzz.sh --list
#   fuzz/run-fuzz.sh --all [seconds]   builds every target, runs each (default 10 seconds)
# <target> is the name before _fuzzer (desktop_entry, property_list, ...). New
# inputs go to build-fuzz/corpus/<target>; the seed corpus fuzz/corpus/<target>
# is only read. A failing input is saved in build-fuzz/crashes/<target>/.
# Flags for one target only (a dictionary, a length limit) are read from
# fuzz/<target>.options, one per line.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${KELVO_FUZZ_BUILD_DIR:-build-fuzz}
# As scripts/build.sh: paths hash relative to the checkout, so another clone
# (a CI run) reuses what ccache already compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

if ! command -v clang++ >/dev/null; then
  echo "clang++ not found: scripts/deps.sh installs clang and libclang-rt-14-dev" >&2
  exit 1
fi
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S fuzz -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
fi

targets() { sed -n 's/^kelvo_fuzz_target(\([a-z_]*\).*/\1/p' fuzz/CMakeLists.txt; }
if [ "${1:-}" = --list ] || [ $# -eq 0 ]; then
  [ $# -eq 0 ] && echo "usage: fuzz/run-fuzz.sh <target> [seconds] [libFuzzer flags...]; targets:" >&2
  targets
  [ $# -eq 0 ] && exit 2 || exit 0
fi
# Runs a built target: its own flags, then the caller's, on its corpus.
fuzz() {
  local target=$1 seconds=$2
  shift 2
  local options=()
  if [ -f "fuzz/$target.options" ]; then
    while read -r line; do
      [ -n "$line" ] && [ "${line#\#}" = "$line" ] && options+=("$line")
    done <"fuzz/$target.options"
  fi
  mkdir -p "$build_dir/corpus/$target" "$build_dir/crashes/$target"
  "$build_dir/${target}_fuzzer" \
    -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build_dir/crashes/$target/" "${options[@]}" "$@" \
    "$build_dir/corpus/$target" "fuzz/corpus/$target"
}
if [ "$1" = --all ]; then
  # CI: a target that no longer builds, or finds a crash, fails the run.
  # The targets run side by side, one per core: each is bounded by time, not work.
  seconds=${2:-10}
  cmake --build "$build_dir" --parallel "${KELVO_FUZZ_JOBS:-2}"
  declare -A running=()
  failed=()
  finish_one() {
    local pid
    wait -n -p pid "${!running[@]}" || {
      failed+=("${running[$pid]}")
      tail -n 40 "$build_dir/${running[$pid]}.log" >&2
    }
    unset "running[$pid]"
  }
  for target in $(targets); do
    echo "== fuzzing $target for ${seconds}s" >&2
    fuzz "$target" "$seconds" -print_final_stats=0 >"$build_dir/$target.log" 2>&1 &
    running[$!]=$target
    if [ ${#running[@]} -ge "$(nproc)" ]; then finish_one; fi
  done
  while [ ${#running[@]} -gt 0 ]; do finish_one; done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz targets failed: ${failed[*]} (inputs in $build_dir/crashes/)" >&2
    exit 1
  fi
  exit 0
fi
target=$1
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
if ! targets | grep -qx "$target"; then
  echo "unknown fuzz target '$target'; targets: $(targets | tr '\n' ' ')" >&2
  exit 2
fi
cmake --build "$build_dir" --target "${target}_fuzzer"
fuzz "$target" "$seconds" "$@"
