#!/usr/bin/env bash
# package.sh BUILD_DIR (in the sandbox): the Debian package's control
# fields and contents, an extraction into a staging root, and its configure
# and purge steps on the sandbox's /etc.
. "$(dirname "$0")/lib.sh"
build=$1
use_build "$build"
work=$(mktemp -d "${TMPDIR:-/tmp}/vlx-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; finish; }
deb=$(ls "$work"/out/*.deb 2>/dev/null | head -n1)
[ -f "$deb" ] || { fail "cpack made no .deb"; finish; }

[ "$(dpkg-deb -f "$deb" Package)" = velmorax-desktop ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libgtk-3-0 libxtst6 libxmu6 libasound2 x11-xserver-utils; do
  [[ ",$depends," =~ [,\ ]$d[\ ,\(] ]] || fail "Depends lacks $d: $depends"
done

listing=$(dpkg-deb -c "$deb" | awk '{print $1, $2, $NF}')
for f in vlx_setting vlx_app vlx_rightbutton; do
  grep -qx -- "-rwxr-xr-x root/root ./usr/lib/velmorax/$f" <<<"$listing" || fail "package lacks program $f"
done
grep -q "etc/velmorax.conf" <<<"$listing" && fail "package ships the settings file"

dpkg-deb -e "$deb" "$work/control"
[ "$(cat "$work/control/conffiles")" = "/etc/xdg/autostart/velmorax-app.desktop
/etc/xdg/autostart/velmorax-touchd.desktop" ] ||
  fail "conffiles"

dpkg -x "$deb" "$work/root"
check_app_dir "$work/root/usr/lib/velmorax"
check_entry "$work/root/usr/share/applications/velmorax-setting.desktop" "$work/root" vlx_setting
check_entry "$work/root/etc/xdg/autostart/velmorax-app.desktop" "$work/root" vlx_app
check_entry "$work/root/etc/xdg/autostart/velmorax-touchd.desktop" "$work/root" vlx_touchd
[ "$(sed -n 's/^Exec=//p' "$work/root/etc/xdg/autostart/velmorax-app.desktop")" = /usr/lib/velmorax/vlx_app ] ||
  fail "autostart entry does not start /usr/lib/velmorax/vlx_app"
"$(dirname "$0")/../harness/with-xvfb" bash "$(dirname "$0")/installed_run.sh" "$work/root/usr/lib/velmorax" ||
  fail "the extracted programs do not run together"

# Configure makes the settings file (the sandbox maps only root's group),
# keeps an existing one, refuses an unknown group; purge removes it.
postinst=$work/control/postinst postrm=$work/control/postrm
VELMORAX_GROUP=no-such-group-vlx "$postinst" configure 2>/dev/null && fail "postinst accepted a missing group"
[ ! -e /etc/velmorax.conf ] || fail "postinst made a file for a missing group"
VELMORAX_GROUP=root "$postinst" configure >/dev/null || fail "postinst configure failed"
check_settings /etc/velmorax.conf root
echo 5 >/etc/velmorax.conf
VELMORAX_GROUP=root "$postinst" configure >/dev/null || fail "postinst failed on an existing file"
[ "$(cat /etc/velmorax.conf)" = 5 ] || fail "postinst changed an existing settings file"
# Configure refuses what is not a plain file of the group, changing nothing.
mv /etc/velmorax.conf "$work/kept.conf"
for kind in fifo link world-writable; do
  case $kind in
    fifo) mkfifo /etc/velmorax.conf ;;
    link) ln -s "$work/kept.conf" /etc/velmorax.conf ;;
    world-writable) printf '6\n' >/etc/velmorax.conf; chmod 0666 /etc/velmorax.conf ;;
  esac
  before=$(stat -c '%F %a %s %Y' /etc/velmorax.conf; cat "$work/kept.conf")
  VELMORAX_GROUP=root timeout 10 "$postinst" configure >/dev/null 2>"$work/err" &&
    fail "postinst accepted a $kind at /etc/velmorax.conf"
  grep -qF /etc/velmorax.conf "$work/err" || fail "postinst did not say why it refused a $kind"
  [ "$before" = "$(stat -c '%F %a %s %Y' /etc/velmorax.conf; cat "$work/kept.conf")" ] ||
    fail "postinst changed a $kind at /etc/velmorax.conf"
  rm -f /etc/velmorax.conf
done
mv "$work/kept.conf" /etc/velmorax.conf
"$postrm" remove && [ -e /etc/velmorax.conf ] || fail "remove took the settings file"
"$postrm" purge && [ ! -e /etc/velmorax.conf ] || fail "purge left the settings file"
[ -z "$(find /etc -maxdepth 1 -name '.velmorax.conf.*')" ] || fail "postinst left temporary files"
finish
