#!/usr/bin/env bash
# package.sh SOURCE_DIR BUILT_DIR: the Debian package as the distribution
# builds it, from a clean copy of the tree with dpkg-buildpackage into
# BUILT_DIR (build_package.sh, run before), which uses nothing that
# Build-Depends does not bring (build_depends.sh); lintian on it; its
# control fields, file list, hardening and manual pages; then, as root, a
# real install, upgrade, remove and purge on private overlays of /etc, /usr
# and /var (installed_package.sh).
. "$(dirname "$0")/lib.sh"
src=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$2
[ -f "$work/src/debian/rules" ] || { fail "no package built in $work (build_package.sh)"; finish; }
# what the checks below unpack goes beside it
rm -rf "$work/control" "$work/root"

bash "$here/build_depends.sh" "$work/src/debian/control" "$work/trace/t" || fail "Build-Depends is not complete"
version=$(cd "$work/src" && dpkg-parsechangelog -S Version)
deb=$work/velmorax-desktop_${version}_$(dpkg --print-architecture).deb
dbgsym=$work/velmorax-desktop-dbgsym_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { fail "no $deb"; ls "$work" >&2; finish; }
project_version=$(sed -n 's/^project([a-z_]* VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ "$version" = "$project_version" ] || fail "debian/changelog says $version, the project $project_version"

# lintian: no error, no warning, and nothing at the lower levels but what
# stays for a reason:
#   spare-manual-page for vlx_app and vlx_rightbutton: the session and the
#     other programs start them, nobody types them, so they are not on PATH;
#     their pages tell what the two tray icons are.
#   executable-in-usr-lib (experimental): the programs find each other, and
#     their pictures, in the directory of their own executable.
lintian -EvIL +pedantic --fail-on error,warning "$work"/*.dsc "$work"/*.changes >"$work/lintian.txt" 2>&1
lintian_rc=$?
echo "lintian -EvIL +pedantic:"
grep -E '^[EWIPXO]: ' "$work/lintian.txt" | sed 's/^/  /'
if grep -E '^[EW]: ' "$work/lintian.txt" >&2; then
  fail "lintian reports errors or warnings"
elif [ $lintian_rc -ne 0 ]; then
  fail "lintian failed ($lintian_rc): $(cat "$work/lintian.txt")"
fi
unexpected=$(grep -E '^[IPXO]: ' "$work/lintian.txt" |
  grep -vE '^I: velmorax-desktop: spare-manual-page \[usr/share/man/man1/vlx_(app|rightbutton)\.1\.gz\]$' |
  grep -vE '^X: velmorax-desktop: executable-in-usr-lib \[usr/lib/velmorax/(vlx_setting|vlx_app|vlx_rightbutton|vlx_touchd|vlx_udev_matrix|velmorax-settings-file)\]$')
[ -z "$unexpected" ] || fail "lintian tags that have no reason to stay: $unexpected"

# Control fields.
[ "$(dpkg-deb -f "$deb" Package)" = velmorax-desktop ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libgtk-3-0 libxtst6 libxmu6 libxfixes3 libasound2 x11-xserver-utils passwd; do
  [[ ",$depends," =~ [,\ ]$d[\ ,\(] ]] || fail "Depends lacks $d: $depends"
done
dpkg-deb -e "$deb" "$work/control"
[ "$(cat "$work/control/conffiles")" = "/etc/xdg/autostart/velmorax-app.desktop
/etc/xdg/autostart/velmorax-touchd.desktop" ] || fail "conffiles: $(cat "$work/control/conffiles")"

# The file list: exactly these (links with their targets), and the icons and
# translations that other install rules add.
listing=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, substr($0, index($0, "./") + 2)}')
expected="-rw-r--r-- root/root etc/xdg/autostart/velmorax-app.desktop
-rw-r--r-- root/root etc/xdg/autostart/velmorax-touchd.desktop
lrwxrwxrwx root/root usr/bin/vlx_setting -> ../lib/velmorax/vlx_setting
lrwxrwxrwx root/root usr/bin/vlx_touchd -> ../lib/velmorax/vlx_touchd
-rw-r--r-- root/root usr/lib/udev/rules.d/70-velmorax-calibration.rules
-rw-r--r-- root/root usr/lib/systemd/user/velmorax-touchd.service
lrwxrwxrwx root/root usr/sbin/velmorax-settings-file -> ../lib/velmorax/velmorax-settings-file
-rw-r--r-- root/root usr/share/applications/velmorax-setting.desktop
-rw-r--r-- root/root usr/share/bash-completion/completions/vlx_setting
-rw-r--r-- root/root usr/share/doc/velmorax-desktop/README.md.gz
-rw-r--r-- root/root usr/share/doc/velmorax-desktop/changelog.gz
-rw-r--r-- root/root usr/share/doc/velmorax-desktop/copyright"
for p in $app_programs; do expected+=$'\n'"-rwxr-xr-x root/root usr/lib/velmorax/$p"; done
for p in $app_data; do
  expected+=$'\n'"lrwxrwxrwx root/root usr/lib/velmorax/$p -> ../../share/velmorax/$p"
  expected+=$'\n'"-rw-r--r-- root/root usr/share/velmorax/$p"
done
for p in $man_pages; do expected+=$'\n'"-rw-r--r-- root/root usr/share/man/$p.gz"; done
others='^-rw-r--r-- root/root usr/share/(icons/hicolor/[^ ]+/apps/[^ /]+|locale/[^ /]+/LC_MESSAGES/velmorax-desktop\.mo)$'
got=$(grep -vE "$others" <<<"$listing" | sort)
[ "$got" = "$(sort <<<"$expected")" ] ||
  fail "the package's files differ from the expected ones:"$'\n'"$(diff <(sort <<<"$expected") - <<<"$got")"

# Hardening and stripping, which lintian reports at the info level only.
grep -E 'hardening-|binary-has-unneeded-section|unstripped-binary' "$work/lintian.txt" >&2 &&
  fail "the programs are not hardened or not stripped"
dpkg -x "$deb" "$work/root"
[ -f "$work/root/usr/share/locale/de/LC_MESSAGES/velmorax-desktop.mo" ] || fail "no German catalogue of the package's text domain"
# The licence: machine-readable, Expat for every file, with the text of
# LICENSE (wrapped as it may be).
copyright=$work/root/usr/share/doc/velmorax-desktop/copyright
words() { tr -s '[:space:]' ' ' | sed 's/^ //; s/ $//'; }
[ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "$copyright is not in the machine-readable format"
[ "$(sed -n 's/^License: *//p' "$copyright" | sort -u)" = Expat ] || fail "$copyright names a licence other than Expat"
[ "$(sed -n 's/^Files: *//p' "$copyright")" = "*" ] || fail "$copyright does not cover every file in one stanza"
licence_text=$(awk '/^License: Expat$/ {on = 1; next} on && /^ / {sub(/^ \.?/, ""); print; next} {on = 0}' "$copyright" | words)
[ -n "$licence_text" ] && [ "$licence_text" = "$(sed -n '/^Permission is hereby/,$p' "$src/LICENSE" | words)" ] ||
  fail "$copyright does not carry the text of LICENSE"
for p in vlx_setting vlx_app vlx_rightbutton vlx_touchd vlx_udev_matrix; do
  f=$work/root/usr/lib/velmorax/$p
  readelf -d "$f" | grep -q 'FLAGS.*BIND_NOW' || fail "$p is not linked with bind now"
  readelf -s --wide "$f" | grep -q '__[a-z0-9_]*_chk@' || fail "$p calls no fortified function"
  [ -z "$(readelf -S --wide "$f" | grep -E '\.debug_|\.comment')" ] || fail "$p is not stripped"
done
# the debugging symbols go into the -dbgsym package, one file per program
[ "$(dpkg-deb -c "$dbgsym" 2>/dev/null | grep -c '/usr/lib/debug/.build-id/.*\.debug$')" -eq 5 ] ||
  fail "the -dbgsym package does not hold the five programs' symbols"

check_man_pages "$work/root/usr/share/man" .gz

# The package installed for real. It needs root for the private overlays;
# the rest above ran as anyone.
if [ "$(id -u)" -ne 0 ]; then
  if [ "${CI:-}" = true ]; then
    fail "not root: the install of the package cannot run, and CI=true allows no skip"
    finish
  fi
  [ "$failures" -eq 0 ] || finish
  echo "not root: the install, upgrade and purge of the package are skipped"
  exit 77
fi
bash "$here/installed_package.sh" "$deb" "$(ls "$work"/src/obj-*/packaging/default-settings)" ||
  fail "the installed package failed its checks"
finish
