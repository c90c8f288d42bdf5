# Shared by the install tests: failure reporting and the expected layout.
set -u
export LC_ALL=C
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { # check DESCRIPTION COMMAND...
  local what=$1; shift
  "$@" || fail "$what"
}
finish() {
  [ "$failures" -eq 0 ] && { echo "all checks passed"; exit 0; }
  echo "$failures check(s) failed" >&2
  exit 1
}

# What the programs' directory must hold, and nothing else: the programs,
# and links to the pictures and cursor files, which live in the data
# directory.
app_programs="velmorax-settings-file vlx_app vlx_rightbutton vlx_setting vlx_touchd vlx_udev_matrix"
app_data="velmorax_double_click_1.xpm velmorax_double_click_2.xpm velmorax_logo.xpm velmorax_logo_small.xpm
velmorax_rightbutton_on.xpm vlx.cur vlx.cur.mask"

# The programs' defaults as the library writes them, printed when building;
# each script sets the build directory first (use_build BUILD_DIR).
defaults_file=
use_build() {
  defaults_file=$1/packaging/default-settings
  [ -s "$defaults_file" ] || { echo "no $defaults_file: build first" >&2; exit 1; }
}

# check_app_dir DIR DATA_DIR: exactly the expected files; programs are
# executable files, each picture and cursor file a relative link that
# resolves to the file of that name in DATA_DIR, which holds those alone.
check_app_dir() {
  local dir=$1 data=$2 p want
  want=$(printf '%s\n' $app_programs $app_data | LC_ALL=C sort)
  [ "$(ls -A "$dir" 2>/dev/null)" = "$want" ] || fail "$dir holds: $(ls -A "$dir" 2>/dev/null | tr '\n' ' ')"
  [ "$(ls -A "$data" 2>/dev/null)" = "$(printf '%s\n' $app_data | LC_ALL=C sort)" ] ||
    fail "$data holds: $(ls -A "$data" 2>/dev/null | tr '\n' ' ')"
  for p in $app_programs; do
    [ -f "$dir/$p" ] && [ -x "$dir/$p" ] && [ ! -L "$dir/$p" ] || fail "$dir/$p is not an executable file"
  done
  for p in $app_data; do
    case $(readlink "$dir/$p") in
      /*|'') fail "$dir/$p is not a relative link" ;;
    esac
    [ "$(readlink -f "$dir/$p")" = "$(readlink -f "$data/$p")" ] && [ -f "$data/$p" ] && [ ! -L "$data/$p" ] ||
      fail "$dir/$p does not lead to the file $data/$p"
  done
}

# check_entry FILE ROOT PROGRAM [ARGS]: valid, starts ROOT's PROGRAM by the
# full path it has once installed (with ARGS), and names that path in
# TryExec, so that a session skips the entry once the program is gone.
check_entry() {
  local file=$1 root=$2 program=$3 args=${4:-} exec try
  [ -f "$file" ] || { fail "no entry $file"; return; }
  desktop-file-validate "$file" || fail "$file does not validate"
  exec=$(sed -n 's/^Exec=//p' "$file")
  try=$(sed -n 's/^TryExec=//p' "$file")
  case $try in
    /*/"$program") [ -x "$root$try" ] || fail "$file: TryExec=$try is not installed under $root" ;;
    *) fail "$file: TryExec=$try is not the full path of $program" ;;
  esac
  [ "$exec" = "$try${args:+ $args}" ] || fail "$file: Exec=$exec, wanted $try${args:+ $args}"
  # the prefix is what holds lib/velmorax/PROGRAM
  check_theme_icon "$file" "$root" "${try%/*/*/*}"
}

# check_theme_icon FILE ROOT PREFIX: the entry names its icon by theme
# name, and ROOT holds that icon in PREFIX's hicolor layout at every size
# and scalable.
check_theme_icon() {
  local file=$1 root=$2 prefix=$3 icon size dir
  icon=$(sed -n 's/^Icon=//p' "$file")
  case $icon in
    "" | */*) fail "$file: Icon=$icon is not a theme icon name"; return ;;
  esac
  dir=$root$prefix/share/icons/hicolor
  for size in 16 22 24 32 48 64 128 256; do
    [ -s "$dir/${size}x${size}/apps/$icon.png" ] || fail "$file: no $dir/${size}x${size}/apps/$icon.png"
  done
  [ -s "$dir/scalable/apps/$icon.svg" ] || fail "$file: no $dir/scalable/apps/$icon.svg"
}

# check_group_only FILE GROUP: mode 0660, group GROUP, and root's when the
# check runs as root.
check_group_only() {
  local file=$1 group=$2
  [ "$(stat -c '%a %G' "$file" 2>/dev/null)" = "660 $group" ] ||
    fail "$file is $(stat -c '%a %U:%G' "$file" 2>/dev/null), wanted 660 group $group"
  [ "$(id -u)" -ne 0 ] || [ "$(stat -c %U "$file")" = root ] || fail "$file is not root's"
}

# check_settings FILE GROUP: the library's defaults byte for byte, root's,
# mode 0660: the live touch positions are for the group only.
check_settings() {
  local file=$1 group=$2
  cmp -s "$file" "$defaults_file" || fail "$file does not hold the defaults of $defaults_file"
  check_group_only "$file" "$group"
}

# check_touch_map FILE GROUP: the empty touch map the maker makes beside the
# settings file, for the group only: comment lines and nothing else.
check_touch_map() {
  local file=$1 group=$2
  [ -s "$file" ] && ! grep -qv '^#' "$file" || fail "$file is not an empty touch map: $(head -c 200 "$file" 2>&1)"
  check_group_only "$file" "$group"
}

# The manual pages, one for each program and one for the settings file
# maker; man-db prints groff's warnings on standard error.
man_pages="man1/vlx_setting.1 man1/vlx_app.1 man1/vlx_rightbutton.1 man1/vlx_touchd.1 man8/velmorax-settings-file.8"

# check_man_pages MAN_DIR [SUFFIX]: each page is there, formats without a
# warning and has the sections a reader looks for.
check_man_pages() {
  local dir=$1 suffix=${2:-} page f text warnings section
  for page in $man_pages; do
    f=$dir/$page$suffix
    [ -f "$f" ] || { fail "no manual page $f"; continue; }
    warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$f" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$f: $warnings"
    text=$(MANWIDTH=80 man -E UTF-8 -l "$f" 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" "SEE ALSO"; do
      grep -qx "$section" <<<"$text" || fail "$f has no section $section"
    done
    grep -q velmorax <<<"$text" || fail "$f does not name the group"
  done
}

# check_links ROOT BINDIR SBINDIR APPDIR: the commands a user types are
# relative links on PATH to the programs.
check_links() {
  local root=$1 bin=$2 sbin=$3 app=$4 p
  for p in "$bin/vlx_setting" "$bin/vlx_touchd" "$sbin/velmorax-settings-file"; do
    case $(readlink "$root$p") in
      /*|'') fail "$p is not a relative link" ;;
    esac
    [ "$(readlink -f "$root$p")" = "$(readlink -f "$root$app/${p##*/}")" ] || fail "$p does not lead to $app/${p##*/}"
  done
}
