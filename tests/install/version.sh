#!/usr/bin/env bash
# version.sh SOURCE_DIR VERSION: the package's changelog and the manual
# pages carry the release CMake builds (VERSION, its project version).
. "$(dirname "$0")/lib.sh"
src=$1 version=$2

# the upstream part: what comes before a Debian revision
top=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$src/debian/changelog")
check "debian/changelog's latest entry is $top, CMake builds $version" test "${top%-*}" = "$version"
for page in "$src"/man/*.[0-9]; do
  th=$(sed -n '/^\.TH /{p;q}' "$page")
  check "$page heads its page with \"velmorax-desktop $version\": $th" grep -qF "\"velmorax-desktop $version\"" <<<"$th"
done
finish
