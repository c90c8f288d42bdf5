#!/usr/bin/env bash
# settings_file.sh BUILD_DIR: the settings file maker, as built, on files of
# its own.
. "$(dirname "$0")/lib.sh"
use_build "$1"
maker=$1/packaging/velmorax-settings-file
dir=$(mktemp -d "${TMPDIR:-/tmp}/vlx-conf.XXXXXX")
trap 'rm -rf "$dir"' EXIT
group=$(id -gn)

# Missing: made with the defaults, for the group only; run again: kept.
out=$(sh "$maker" --group "$group" --file "$dir/a.conf") || fail "maker failed on a missing file"
check_settings "$dir/a.conf" "$group"
check_touch_map "$dir/a-touchmap.conf" "$group"
case $out in *"made $dir/a.conf"*) ;; *) fail "maker did not say it made the file: $out" ;; esac

# A settings file of an older version, without its touch map: the map is
# made beside it, the settings file kept.
printf '9 8 7\n' >"$dir/old.conf"; chmod 0660 "$dir/old.conf"
sh "$maker" --group "$group" --file "$dir/old.conf" >/dev/null || fail "maker failed beside an older settings file"
[ "$(cat "$dir/old.conf")" = "9 8 7" ] || fail "maker changed an older settings file"
check_touch_map "$dir/old-touchmap.conf" "$group"

# A settings file of another group (a machine installed with --group
# users): the touch map made beside it takes that group, whatever group
# the maker is given, and the settings file is kept.
other=$(id -Gn | tr ' ' '\n' | grep -vx "$group" | head -n 1)
[ -n "$other" ] || [ "$(id -u)" -ne 0 ] || other=$(getent group users nogroup | head -n 1 | cut -d: -f1)
if [ -n "$other" ]; then
  printf '9 8 7\n' >"$dir/g.conf"; chgrp "$other" "$dir/g.conf"; chmod 0660 "$dir/g.conf"
  sh "$maker" --group "$group" --file "$dir/g.conf" >/dev/null || fail "maker failed beside a settings file of group $other"
  check_touch_map "$dir/g-touchmap.conf" "$other"
  [ "$(stat -c '%a %G' "$dir/g.conf")" = "660 $other" ] || fail "maker changed the settings file of group $other"
else
  echo "no second group to try: the touch map's group beside another group's settings file is not checked"
fi

# state PATH: what must not change, whatever the kind of file
state() { stat -c '%F %a %s %Y %i' "$1"; [ -f "$1" ] && ! [ -L "$1" ] && cat "$1"; [ -L "$1" ] && readlink "$1"; true; }

# An existing regular file is left exactly as it is, whatever its mode
# (as long as not every user may write it).
printf '1 2 3\n' >"$dir/b.conf"; chmod 0600 "$dir/b.conf"
printf '4 5 6\n' >"$dir/b2.conf"; chmod 0664 "$dir/b2.conf"
for f in a b b2; do
  before=$(state "$dir/$f.conf")
  sh "$maker" --group "$group" --file "$dir/$f.conf" >/dev/null || fail "maker failed on existing $f.conf"
  [ "$before" = "$(state "$dir/$f.conf")" ] || fail "maker changed existing $f.conf"
done

# Anything else at the path is refused: status 1, the reason named, and
# nothing changed (also not what a link points to).
printf '7 8 9\n' >"$dir/target"; chmod 0640 "$dir/target"
ln -s "$dir/nowhere" "$dir/c.conf"
ln -s "$dir/target" "$dir/c2.conf"
mkdir "$dir/d.conf"
mkfifo "$dir/p.conf"
printf '1 2 3\n' >"$dir/w.conf"; chmod 0666 "$dir/w.conf"
printf '1 2 3\n' >"$dir/w2.conf"; chmod 0602 "$dir/w2.conf"
for row in "c:is a symbolic link" "c2:is a symbolic link" "d:is not a regular file" "p:is not a regular file" \
           "w:is writable by every user" "w2:is writable by every user"; do
  f=${row%%:*} why=${row#*:}
  before=$(state "$dir/$f.conf") target_before=$(state "$dir/target")
  # a FIFO must not block the maker: time-limited
  timeout 10 sh "$maker" --group "$group" --file "$dir/$f.conf" >"$dir/out" 2>"$dir/err"
  rc=$?
  [ $rc -eq 1 ] || fail "$f.conf ($why): status $rc, wanted 1"
  grep -qF "$dir/$f.conf $why" "$dir/err" || fail "$f.conf: no clear message: $(cat "$dir/err")"
  [ "$before" = "$(state "$dir/$f.conf")" ] || fail "maker changed $f.conf ($why)"
  [ "$target_before" = "$(state "$dir/target")" ] || fail "maker changed what $f.conf points to"
done
[ ! -e "$dir/nowhere" ] || fail "maker wrote through a dangling link"

# Something else where the touch map goes: refused, and the settings file
# is not made either.
mkdir "$dir/m-touchmap.conf"
sh "$maker" --group "$group" --file "$dir/m.conf" >/dev/null 2>"$dir/err" && fail "maker accepted a directory as the touch map"
grep -qF "$dir/m-touchmap.conf is not a regular file" "$dir/err" || fail "touch map: no clear message: $(cat "$dir/err")"
[ ! -e "$dir/m.conf" ] || fail "maker made the settings file beside a refused touch map"

# A group the installer named must exist: clear failure, nothing made.
if sh "$maker" --group no-such-group-vlx --file "$dir/e.conf" 2>"$dir/err"; then
  fail "maker accepted a missing group"
fi
grep -q no-such-group-vlx "$dir/err" || fail "maker did not name the missing group"
[ ! -e "$dir/e.conf" ] || fail "maker made a file for a missing group"

# No directory to make it in: failure, not success.
sh "$maker" --group "$group" --file "$dir/none/f.conf" 2>/dev/null && fail "maker reported success without a directory"

[ -z "$(find "$dir" -name '.velmorax.conf.*')" ] || fail "maker left temporary files"
finish
