#!/usr/bin/env bash
# The history reader target: fuzz/run-history-fuzz.sh [seconds]. See fuzz/run-fuzz.sh.
exec "$(dirname "$0")/run-fuzz.sh" history_reader "$@"
