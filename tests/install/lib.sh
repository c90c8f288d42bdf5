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

# What the programs' directory must hold, and nothing else.
app_dir_files="velmorax-settings-file
velmorax_double_click_1.xpm
velmorax_double_click_2.xpm
velmorax_logo.xpm
velmorax_logo_small.xpm
velmorax_rightbutton_on.xpm
vlx.cur
vlx.cur.mask
vlx_app
vlx_rightbutton
vlx_setting
vlx_touchd"

# The programs' defaults as the library writes them, printed when building;
# each script sets the build directory first (use_build BUILD_DIR).
defaults_file=
use_build() {
  defaults_file=$1/packaging/default-settings
  [ -s "$defaults_file" ] || { echo "no $defaults_file: build first" >&2; exit 1; }
}

# check_app_dir DIR: exactly the expected files, programs executable.
check_app_dir() {
  local dir=$1 p
  [ "$(ls -A "$dir" 2>/dev/null)" = "$app_dir_files" ] ||
    fail "$dir holds: $(ls -A "$dir" 2>/dev/null | tr '\n' ' ')"
  for p in vlx_setting vlx_app vlx_rightbutton vlx_touchd velmorax-settings-file; do
    [ -f "$dir/$p" ] && [ -x "$dir/$p" ] || fail "$dir/$p is not an executable file"
  done
}

# check_entry FILE ROOT PROGRAM: valid, and starts ROOT's PROGRAM by the
# full path it has once installed.
check_entry() {
  local file=$1 root=$2 program=$3 exec
  [ -f "$file" ] || { fail "no entry $file"; return; }
  desktop-file-validate "$file" || fail "$file does not validate"
  exec=$(sed -n 's/^Exec=//p' "$file")
  case $exec in
    /*/"$program") [ -x "$root$exec" ] || fail "$file: Exec=$exec is not installed under $root" ;;
    *) fail "$file: Exec=$exec is not the full path of $program" ;;
  esac
  check_theme_icon "$file" "$root"
}

# check_theme_icon FILE ROOT: the entry names its icon by theme name, and
# ROOT holds that icon in the hicolor layout at every size and scalable.
check_theme_icon() {
  local file=$1 root=$2 icon size
  icon=$(sed -n 's/^Icon=//p' "$file")
  case $icon in
    "" | */*) fail "$file: Icon=$icon is not a theme icon name"; return ;;
  esac
  for size in 16 22 24 32 48 64 128 256; do
    [ -n "$(find "$root" -path "*/share/icons/hicolor/${size}x${size}/apps/$icon.png" -size +0)" ] ||
      fail "$file: no ${size}x${size} $icon.png installed under $root"
  done
  [ -n "$(find "$root" -path "*/share/icons/hicolor/scalable/apps/$icon.svg" -size +0)" ] ||
    fail "$file: no scalable $icon.svg installed under $root"
}

# check_settings FILE GROUP: the library's defaults byte for byte, root's,
# mode 0660: the live touch positions are for the group only.
check_settings() {
  local file=$1 group=$2
  cmp -s "$file" "$defaults_file" || fail "$file does not hold the defaults of $defaults_file"
  [ "$(stat -c '%a %G' "$file" 2>/dev/null)" = "660 $group" ] ||
    fail "$file is $(stat -c '%a %U:%G' "$file" 2>/dev/null), wanted 660 group $group"
  [ "$(id -u)" -ne 0 ] || [ "$(stat -c %U "$file")" = root ] || fail "$file is not root's"
}
