#!/usr/bin/env bash
# The domain-normalisation target: fuzz/run-domain-fuzz.sh [seconds]. See fuzz/run-fuzz.sh.
exec "$(dirname "$0")/run-fuzz.sh" domain_normalize "$@"
