#!/usr/bin/env bash
# Configures (once) and builds Kelvo into build/.
# KELVO_SANITIZE=1 configures the folder with AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/test --sanitize uses build-asan/).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${KELVO_BUILD_DIR:-build}
# Paths inside the checkout hash relative to it, so another clone of the repo
# (a CI run, a second work tree) reuses what ccache already compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
if [ ! -f "$build_dir/build.ninja" ]; then
  options=()
  if [ "${KELVO_SANITIZE:-0}" = 1 ]; then
    # Benchmarks measure speed, which a sanitizer build does not tell.
    options+=(-DKELVO_SANITIZE=ON -DKELVO_BUILD_BENCH=OFF)
  fi
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
elif [ "${KELVO_SANITIZE:-0}" = 1 ] && ! grep -q '^KELVO_SANITIZE:BOOL=ON' "$build_dir/CMakeCache.txt"; then
  echo "$build_dir was configured without sanitizers: use another folder (KELVO_BUILD_DIR)" >&2
  exit 1
fi
# KELVO_BUILD_JOBS caps the parallel jobs where several builds share the machine.
cmake --build "$build_dir" --parallel "${KELVO_BUILD_JOBS:-$(nproc)}" "$@"
