#!/usr/bin/env bash
# Configures (once) and builds Kelvo into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${KELVO_BUILD_DIR:-build}
# Paths inside the checkout hash relative to it, so another clone of the repo
# (a CI run, a second work tree) reuses what ccache already compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build_dir" --parallel "$(nproc)" "$@"
