#!/usr/bin/env bash
# installed_package.sh DEB DEFAULTS_FILE (as root): the package installed
# with dpkg as a user would, on private overlays of /etc, /usr and /var in a
# mount namespace of its own, so that the machine's own directories and
# package database are never touched. The configure step refuses a missing
# group and a FIFO in the settings file's place, then makes the group and
# the settings file; an upgrade keeps the file; the installed programs run
# from their installed places; remove keeps the settings file and the
# autostart entries, whose TryExec then names no program; purge leaves
# nothing of the package.
if [ "${1:-}" != --private ]; then
  exec unshare -m --propagation private bash "$0" --private "$@"
fi
shift
. "$(dirname "$0")/lib.sh"
deb=$1
defaults_file=$2
here=$(cd "$(dirname "$0")" && pwd)

# The overlays must cover a namespace of this script alone: refuse when its
# mounts are its parent's, and when a probe does not land in the overlay.
[ "$(readlink /proc/self/ns/mnt)" != "$(readlink /proc/$PPID/ns/mnt)" ] ||
  { echo "installed_package.sh: no private mount namespace; refusing to install" >&2; exit 1; }
w=$(mktemp -d "${TMPDIR:-/tmp}/vlx-root.XXXXXX")
trap 'rm -rf "$w"' EXIT
for d in etc usr var; do
  mkdir "$w/$d.up" "$w/$d.work"
  mount -t overlay overlay -o "lowerdir=/$d,upperdir=$w/$d.up,workdir=$w/$d.work" "/$d" ||
    { echo "installed_package.sh: cannot mount an overlay on /$d" >&2; exit 1; }
  touch "/$d/.vlx-probe" && [ -e "$w/$d.up/.vlx-probe" ] ||
    { echo "installed_package.sh: /$d is not the private overlay; refusing to install" >&2; exit 1; }
  rm -f "/$d/.vlx-probe"
done
export HOME=$w/home XDG_CONFIG_HOME=$w/home/.config XDG_DATA_HOME=$w/home/.local/share \
       XDG_CACHE_HOME=$w/home/.cache XDG_RUNTIME_DIR=$w/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# As a machine that never had the package; man-db's index is not rebuilt.
dpkg --purge velmorax-desktop >/dev/null 2>&1
getent group velmorax >/dev/null && groupdel velmorax
rm -f /etc/velmorax.conf /etc/velmorax-touchmap.conf /etc/X11/XF86Config-4 /var/lib/man-db/auto-update
conf=/etc/velmorax.conf
map=/etc/velmorax-touchmap.conf
log=$w/dpkg.log

# Configure refuses a group that does not exist, and a FIFO at the path.
VELMORAX_GROUP=no-such-group-vlx dpkg -i "$deb" >"$log" 2>&1 && fail "configure accepted a missing group"
grep -q "no group named no-such-group-vlx" "$log" || fail "configure did not name the missing group: $(cat "$log")"
[ ! -e $conf ] && [ ! -L $conf ] || fail "configure made $conf for a missing group"
mkfifo $conf
timeout 60 dpkg --configure velmorax-desktop >"$log" 2>&1 && fail "configure accepted a FIFO at $conf"
grep -qF "$conf is not a regular file" "$log" || fail "configure did not say why it refused a FIFO: $(cat "$log")"
[ -p $conf ] || fail "configure changed the FIFO at $conf"
rm -f $conf

# Made: the system group and the file, root's, the group's alone.
dpkg --configure velmorax-desktop >"$log" 2>&1 || fail "configure failed: $(cat "$log")"
grep -q "made the system group velmorax" "$log" || fail "configure did not make the group: $(cat "$log")"
gid=$(getent group velmorax | cut -d: -f3)
[ -n "$gid" ] && [ "$gid" -lt 1000 ] || fail "velmorax is not a system group (gid ${gid:-none})"
check_settings $conf velmorax
check_touch_map $map velmorax
[ "$(dpkg-query -W -f='${db:Status-Status}' velmorax-desktop)" = installed ] || fail "the package is not installed"

# An upgrade (here the same version again) keeps the file as it is.
echo 5 >$conf
dpkg -i "$deb" >"$log" 2>&1 || fail "reinstall failed: $(cat "$log")"
[ "$(cat $conf)" = 5 ] && [ "$(stat -c '%a %U:%G' $conf)" = "660 root:velmorax" ] ||
  fail "the upgrade changed the settings file: $(stat -c '%a %U:%G' $conf) $(head -c 40 $conf)"
cp "$defaults_file" $conf

# Installed where the package says.
check_app_dir /usr/lib/velmorax /usr/share/velmorax
check_links "" /usr/bin /usr/sbin /usr/lib/velmorax
check_entry /usr/share/applications/velmorax-setting.desktop "" vlx_setting
check_entry /etc/xdg/autostart/velmorax-app.desktop "" vlx_app
check_entry /etc/xdg/autostart/velmorax-touchd.desktop "" vlx_touchd
[ "$(PATH=/usr/bin:/usr/sbin command -v vlx_touchd)" = /usr/bin/vlx_touchd ] || fail "vlx_touchd is not on PATH"
/usr/bin/vlx_touchd --help | grep -q -- --device || fail "vlx_touchd on PATH does not run"
for p in vlx_setting vlx_app vlx_rightbutton vlx_touchd velmorax-settings-file; do
  man -w "$p" >/dev/null 2>&1 || fail "man $p finds no page"
done
unit=/usr/lib/systemd/user/velmorax-touchd.service
out=$(systemd-analyze verify --man=no --user "$unit" 2>&1) && [ -z "$out" ] || fail "systemd-analyze verify $unit: $out"
grep -qx "ExecStart=/usr/lib/velmorax/vlx_touchd" $unit || fail "$unit does not start the driver as the entry does"
grep -qx "Restart=on-failure" $unit || fail "$unit does not restart a driver that fails"
grep -qx "WantedBy=graphical-session.target" $unit && grep -qx "PartOf=graphical-session.target" $unit ||
  fail "$unit is not bound to graphical-session.target"
[ -z "$(find /etc/systemd/user -name velmorax-touchd.service 2>/dev/null)" ] ||
  fail "the user unit is enabled by the package"

"$here/../harness/with-xvfb" bash "$here/installed_run.sh" /usr/lib/velmorax /etc/xdg/autostart/velmorax-touchd.desktop ||
  fail "the installed programs do not run together"

# Removed: conffiles and the settings file stay; the entries' TryExec
# names a program that is gone, so a session skips them.
dpkg -r velmorax-desktop >"$log" 2>&1 || fail "remove failed: $(cat "$log")"
[ -f $conf ] || fail "remove took the settings file"
[ ! -e /usr/lib/velmorax ] || fail "remove left /usr/lib/velmorax"
for e in /etc/xdg/autostart/velmorax-app.desktop /etc/xdg/autostart/velmorax-touchd.desktop; do
  [ -f "$e" ] || { fail "remove took the conffile $e"; continue; }
  try=$(sed -n 's/^TryExec=//p' "$e")
  [ -n "$try" ] && [ ! -e "$try" ] || fail "$e: TryExec=${try:-nothing} after remove"
done

# Purged: nothing of the package anywhere; the group stays, as system
# groups do.
dpkg --purge velmorax-desktop >"$log" 2>&1 || fail "purge failed: $(cat "$log")"
[ ! -e $conf ] || fail "purge left $conf"
[ ! -e $map ] || fail "purge left $map"
left=$(cd "$w" && find etc.up usr.up var.up \( -iname '*velmorax*' -o -iname '*vlx*' \) -print)
[ -z "$left" ] || fail "purge left: $left"
dpkg-query -W velmorax-desktop >/dev/null 2>&1 && fail "dpkg still knows the package after purge"
finish
