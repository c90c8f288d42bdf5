#!/usr/bin/env bash
# build_package.sh SOURCE_DIR OUT_DIR: the Debian package as the
# distribution builds it, from a clean copy of the tree with
# dpkg-buildpackage, into OUT_DIR (emptied first): the source package, the
# binary packages, and the copy with its build tree (OUT_DIR/src). Built
# once per test run, for the tests that check the package and install it.
. "$(dirname "$0")/lib.sh"
src=$(cd "$1" && pwd)
work=$2
case $work in /*) ;; *) echo "build_package.sh: OUT_DIR must be absolute" >&2; exit 2 ;; esac
rm -rf "$work" && mkdir -p "$work" || exit 1

# A clean tree: what git tracks or would track, never a build directory.
mkdir "$work/src"
if git -C "$src" rev-parse --show-toplevel >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) | tar -xf - -C "$work/src"
else
  tar -C "$src" --exclude='./build*' --exclude='./obj-*' -cf - . | tar -xf - -C "$work/src"
fi
[ -f "$work/src/debian/rules" ] || { fail "no debian/rules in the copy of $src"; finish; }

# The source package, for lintian; then the binary packages.
(cd "$work" && dpkg-source -b src >source.log 2>&1) || { cat "$work/source.log" >&2; fail "dpkg-source failed"; }
# The build is traced (in OUT_DIR/trace): every file it opens or runs must
# come from what debian/control asks for, as package.sh checks.
mkdir "$work/trace"
(cd "$work/src" && DEB_BUILD_OPTIONS="parallel=$(nproc)" strace -ff -qq -y --seccomp-bpf \
  -e trace=openat,open,execve -e status=successful -o "$work/trace/t" dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1) ||
  { tail -n 40 "$work/build.log" >&2; fail "dpkg-buildpackage failed"; finish; }
ls "$work"/*.deb
finish
