#!/usr/bin/env bash
# layout.sh BUILD_DIR (in the sandbox): a staged install gives the layout,
# valid entries and manual pages and leaves /etc alone; the opt-in
# component makes the settings file once and then keeps it.
. "$(dirname "$0")/lib.sh"
build=$1
use_build "$build"
stage=$(mktemp -d "${TMPDIR:-/tmp}/vlx-stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
prefix=/opt/velmorax
root=$stage$prefix

DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >"$stage.log" 2>&1 ||
  { cat "$stage.log" >&2; fail "cmake --install failed"; }
rm -f "$stage.log"
check_app_dir "$root/lib/velmorax" "$root/share/velmorax"
check_links "$stage" "$prefix/bin" "$prefix/sbin" "$prefix/lib/velmorax"
check_man_pages "$root/share/man"
check_entry "$root/share/applications/velmorax-setting.desktop" "$stage" vlx_setting
check_entry "$root/etc/xdg/autostart/velmorax-app.desktop" "$stage" vlx_app
check_entry "$root/etc/xdg/autostart/velmorax-touchd.desktop" "$stage" vlx_touchd
grep -qx "ExecStart=$prefix/lib/velmorax/vlx_touchd" "$root/lib/systemd/user/velmorax-touchd.service" ||
  fail "the user unit does not start $prefix/lib/velmorax/vlx_touchd"
# root's udev rule runs the installed helper, and only for touch screens
rule=$root/lib/udev/rules.d/70-velmorax-calibration.rules
grep -q "ENV{ID_INPUT_TOUCHSCREEN}==\"1\", IMPORT{program}=\"$prefix/lib/velmorax/vlx_udev_matrix\"\$" "$rule" ||
  fail "$rule does not run $prefix/lib/velmorax/vlx_udev_matrix for touch screens: $(cat "$rule" 2>&1)"
[ -z "$(find "$stage" -name velmorax.conf)" ] || fail "a staged install carries a settings file"
[ ! -e /etc/velmorax.conf ] || fail "a staged install made /etc/velmorax.conf"

# The opt-in for source installs; the sandbox maps only root's group.
VELMORAX_GROUP=root cmake --install "$build" --component settings-file >/dev/null ||
  fail "the settings-file component failed"
check_settings /etc/velmorax.conf root
echo 1 >/etc/velmorax.conf
chmod 0640 /etc/velmorax.conf
VELMORAX_GROUP=root cmake --install "$build" --component settings-file >/dev/null ||
  fail "the settings-file component failed on an existing file"
[ "$(cat /etc/velmorax.conf)" = 1 ] && [ "$(stat -c %a /etc/velmorax.conf)" = 640 ] ||
  fail "the settings-file component changed an existing file"
finish
