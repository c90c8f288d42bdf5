#!/usr/bin/env bash
# build_depends.sh CONTROL TRACE: every file that a package build used (the
# files TRACE.* of strace -ff -y -e trace=openat,open,execve -e
# status=successful) comes from a package that a clean build machine has
# with CONTROL's Build-Depends alone: those, build-essential and the
# essential packages, with everything they depend on. A machine with more
# installed builds where a clean one stops (a pkg-config module, a header,
# a program that only happens to be here).
. "$(dirname "$0")/lib.sh"
control=$1
trace=$2
w=$(mktemp -d "${TMPDIR:-/tmp}/vlx-bdeps.XXXXXX")
trap 'rm -rf "$w"' EXIT

# The installed packages: name, essential, provides, dependencies.
dpkg-query -W -f='${db:Status-Abbrev}\t${Package}\t${Essential}\t${Provides}\t${Pre-Depends}, ${Depends}\n' |
  awk -F'\t' '$1 ~ /^ii/' >"$w/installed"
build_depends=$(sed -n '/^Source:/,/^$/p' "$control" |
  awk '/^Build-Depends:/ {on = 1; sub(/^Build-Depends:/, ""); print; next}
       on && /^[ \t]/ {print; next} {on = 0}' | tr '\n' ' ')
[ -n "${build_depends// /}" ] || { fail "no Build-Depends in $control"; finish; }

# What a clean machine reaches from the start set, as apt would pick it: of
# alternatives the first one here (a virtual name: its providers here);
# versions and architecture qualifiers do not change which package it is.
awk -F'\t' -v start="$build_depends, build-essential" '
  function clean(d) {
    gsub(/\([^)]*\)|\[[^]]*\]|<[^>]*>/, "", d); gsub(/:[a-z0-9]+/, "", d); gsub(/[ \t]/, "", d); return d
  }
  function reach(list, n, i, groups, alts, a, k, name, p) {
    n = split(list, groups, ",")
    for (i = 1; i <= n; i++) {
      split(groups[i], alts, "|")
      for (a = 1; a in alts; a++) {
        name = clean(alts[a])
        if (name == "") continue
        if (name in real) { add(name); break }
        if (name in providers) { k = split(providers[name], p, " "); for (; k > 0; k--) add(p[k]); break }
      }
    }
  }
  function add(name) { if (!(name in seen)) { seen[name] = 1; queue[++tail] = name } }
  {
    real[$2] = 1; deps[$2] = $5
    if ($3 == "yes") essential[$2] = 1
    n = split($4, pv, ",")
    for (i = 1; i <= n; i++) { v = clean(pv[i]); if (v != "") providers[v] = providers[v] " " $2 }
  }
  END {
    for (e in essential) add(e)
    reach(start)
    for (head = 1; head <= tail; head++) reach(deps[queue[head]])
    for (s in seen) print s
  }' "$w/installed" | sort -u >"$w/reached"

# The files the build opened or ran, as they are (strace -y resolves
# links). Not counted: directories it listed, and shared objects that the
# dynamic loader or a dlopen brought in (opened close-on-exec), as those of
# a program come with its package and a plug-in is taken when it is there;
# nor what tools read when it is installed and do without:
opportunistic='^/etc/ld\.so\.conf\.d/'              # the linker reads every drop-in
opportunistic+='|^/usr/share/gettext/its/'          # xgettext, every installed ITS rule
opportunistic+='|^/etc/locale\.alias$|^/usr/share/zoneinfo/' # the C library's locale and time data
opportunistic+='|/perl5/[^/]+/(File/FcntlLock(\.pm$|/)|Locale/gettext\.pm$)' # dpkg and debhelper, when there
cat "$trace".* | awk '
  /^execve\("\// {s = $0; sub(/^execve\("/, "", s); sub(/".*/, "", s); print "x " s; next}
  /^open(at)?\(/ && !/O_DIRECTORY/ && match($0, /\) = [0-9]+<\/[^>]*>$/) {
    p = substr($0, RSTART, RLENGTH); sub(/^\) = [0-9]+</, "", p); sub(/>$/, "", p)
    if (/O_CLOEXEC/ && p ~ /\.so(\.[0-9]+)*$/) next
    print "o " p
  }' >"$w/events"
{ sed -n 's/^o //p' "$w/events"; sed -n 's/^x //p' "$w/events" | sort -u | xargs -r readlink -f; } |
  grep -vE '^/(proc|sys|dev|run|tmp)/' | grep -vE "$opportunistic" | sort -u >"$w/paths"
[ -s "$w/paths" ] || { fail "the trace $trace.* names no file"; finish; }
# Under a merged /usr the package database may name a file by its old place.
sed -nE 's#^/usr/(bin|sbin|lib|lib32|lib64|libx32)/#/\1/#p' "$w/paths" | cat "$w/paths" - | sort -u >"$w/lookup"
merged=$(for d in bin sbin lib lib32 lib64 libx32; do [ -L /$d ] && [ "$(readlink -f /$d)" = /usr/$d ] && echo $d; done | tr '\n' ' ')
# owner TAB path, the path as the build saw it
(cd /var/lib/dpkg/info && grep -HxFf "$w/lookup" -- *.list) |
  sed -E 's/^([^:]+)(:[a-z0-9]+)?\.list:/\1\t/' |
  awk -F'\t' -v merged="$merged" '
    BEGIN {n = split(merged, m, " "); for (i = 1; i <= n; i++) alias["/" m[i] "/"] = 1}
    {p = $2; top = p; sub(/^\/[^\/]*\//, "", top); top = substr(p, 1, length(p) - length(top))
     if (top in alias) p = "/usr" p; print $1 "\t" p}' |
  sort -u >"$w/owners"

# A file is covered when one of its owners is reached (a file that two
# packages ship, or that a diversion moved, has more than one).
awk -F'\t' 'NR == FNR {reached[$1] = 1; next}
  {owners[$2] = owners[$2] " " $1; if ($1 in reached) ok[$2] = 1}
  END {for (p in owners) if (!(p in ok)) print owners[p] "\t" p}' "$w/reached" "$w/owners" |
  sort >"$w/uncovered"
used=$(cut -f1 "$w/owners" | sort -u | wc -l)
echo "the build used $(wc -l <"$w/paths") files of $used packages; $(wc -l <"$w/reached") packages are on a clean machine"
if [ -s "$w/uncovered" ]; then
  # one line for each missing package, with a file the build took from it
  fail "the build uses packages that Build-Depends does not bring:"$'\n'"$(awk -F'\t' '
    {sub(/^ /, "", $1); if (!($1 in first)) {first[$1] = $2; order[++n] = $1}; count[$1]++}
    END {for (i = 1; i <= n; i++) printf "  %s: %s (%d files)\n", order[i], first[order[i]], count[order[i]]}' "$w/uncovered")"
fi
finish
