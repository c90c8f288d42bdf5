#!/usr/bin/env bash
# settings_file.sh SOURCE_DIR: the settings file maker on files of its own.
. "$(dirname "$0")/lib.sh"
maker=$1/packaging/velmorax-settings-file
dir=$(mktemp -d "${TMPDIR:-/tmp}/vlx-conf.XXXXXX")
trap 'rm -rf "$dir"' EXIT
group=$(id -gn)

# Missing: made with the defaults; run again: kept.
out=$(sh "$maker" --group "$group" --file "$dir/a.conf") || fail "maker failed on a missing file"
check_settings "$dir/a.conf" "$group"
case $out in *"made $dir/a.conf"*) ;; *) fail "maker did not say it made the file: $out" ;; esac

# Existing files of every kind are left exactly as they are.
printf '1 2 3\n' >"$dir/b.conf"; chmod 0600 "$dir/b.conf"
ln -s "$dir/nowhere" "$dir/c.conf"
mkdir "$dir/d.conf"
for f in a b c d; do
  before=$(stat -c '%F %a %s %Y' "$dir/$f.conf"; cat "$dir/$f.conf" 2>/dev/null)
  sh "$maker" --group "$group" --file "$dir/$f.conf" >/dev/null || fail "maker failed on existing $f.conf"
  after=$(stat -c '%F %a %s %Y' "$dir/$f.conf"; cat "$dir/$f.conf" 2>/dev/null)
  [ "$before" = "$after" ] || fail "maker changed existing $f.conf"
done
[ ! -e "$dir/nowhere" ] || fail "maker wrote through a dangling link"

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
