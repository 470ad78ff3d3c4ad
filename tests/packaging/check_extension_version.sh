#!/usr/bin/env bash
# The browser extension's version: the built extension carries the one in
# browser-extension/VERSION, and release.cmake, on a copy of the extension's
# files, refuses files changed under the last release's version, a version
# below it and a release recorded without a raised version, and accepts a
# raised version and then its record. Before a package is made (as cpack runs
# it), only a recorded version with its recorded files passes.
#   check_extension_version.sh <source dir> <build dir> <cmake>
set -euo pipefail
source=$1 build=$2 cmake=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

version=$(head -n1 "$source/browser-extension/VERSION" | tr -d '[:space:]')
built=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["version"])' "$build/browser-extension/manifest.json")
[ "$built" = "$version" ] || fail "the built manifest's version is $built, not $version"

# The tree as it is passes, also as a package is made: its version is recorded.
"$cmake" -DSOURCE_DIR="$source" -P "$source/browser-extension/release.cmake" >"$work/out" 2>&1 ||
  fail "the source tree fails the check: $(cat "$work/out")"
"$cmake" -DCPACK_KELVO_SOURCE_DIR="$source" -P "$source/browser-extension/release.cmake" >"$work/out" 2>&1 ||
  fail "the source tree cannot be packaged: $(cat "$work/out")"

# A copy of the extension's files, released as they are under 2.0.
tree=$work/tree
for path in browser-extension/manifest.json browser-extension/background.js browser-extension/assemble.cmake \
            browser-extension/release.cmake src/resources/locked.html packaging/com.kelvo.app.svg; do
  mkdir -p "$tree/$(dirname "$path")"
  cp "$source/$path" "$tree/$path"
done
echo 2.0 >"$tree/browser-extension/VERSION"
echo "# released" >"$tree/browser-extension/releases.txt"
echo "1.0.0 0000000000000000000000000000000000000000000000000000000000000000" >>"$tree/browser-extension/releases.txt"

# Runs the check ("check"), the record ("record") or the check before a
# package ("package", as cpack runs it); "pass" or "fail" and the message expected in the output.
expect() {
  local what=$1 outcome=$2 message=$3 mode=$4
  local args=(-DSOURCE_DIR="$tree")
  [ "$mode" = record ] && args=(-DSOURCE_DIR="$tree" -DRECORD=ON)
  [ "$mode" = package ] && args=(-DCPACK_KELVO_SOURCE_DIR="$tree")
  if "$cmake" "${args[@]}" -P "$tree/browser-extension/release.cmake" >"$work/out" 2>&1; then got=pass; else got=fail; fi
  # CMake wraps its messages: compared with white space run together.
  local out
  out=$(tr -s '[:space:]' ' ' <"$work/out")
  [ "$got" = "$outcome" ] || fail "$what: the check should $outcome: $out"
  [[ "$out" == *"$message"* ]] || fail "$what: the output lacks \"$message\": $out"
}
expect "packaging an unrecorded version" fail "browser-extension/VERSION (2.0) is not recorded as released" package
expect "record 2.0" pass "Recorded browser extension 2.0 as released" record
expect "packaging a recorded version" pass "" package
expect "record 2.0 again" pass "Browser extension 2.0 is already recorded" record
expect "as released" pass "" check
[ "$(grep -c '^2.0 ' "$tree/browser-extension/releases.txt")" = 1 ] || fail "2.0 is not recorded once"

echo "// changed" >>"$tree/browser-extension/background.js"
expect "a changed script under the released version" fail \
  "The browser extension's files changed since its release 2.0, but its version did not" check
expect "recording a change under the released version" fail "raise browser-extension/VERSION above it" record
cp "$source/browser-extension/background.js" "$tree/browser-extension/background.js"
echo "<!-- changed -->" >>"$tree/src/resources/locked.html"
expect "a changed locked page under the released version" fail "but its version did not" check
expect "packaging changed files under the released version" fail "but its version did not" package

echo 1.9.9 >"$tree/browser-extension/VERSION"
expect "a version below the release" fail "is below the last release, 2.0" check
echo 02.1 >"$tree/browser-extension/VERSION"
expect "no extension version" fail "which is no extension version" check
echo 2.0.1 >"$tree/browser-extension/VERSION"
expect "a raised version" pass "" check
expect "packaging a raised version before its record" fail "(2.0.1) is not recorded as released" package
expect "record 2.0.1" pass "Recorded browser extension 2.0.1 as released" record
expect "as released again" pass "" check
expect "packaging the recorded raised version" pass "" package
[ "$(tail -n1 "$tree/browser-extension/releases.txt" | cut -d' ' -f1)" = 2.0.1 ] || fail "2.0.1 is not the last release"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "The extension carries its version, a change under a released version is refused, and only a recorded version is packaged."
