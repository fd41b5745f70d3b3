#!/usr/bin/env bash
# install_check.sh BUILD SOURCE VERSION PREFIX
#
# Installs BUILD under its PREFIX into a temporary DESTDIR and checks what a user
# gets there: the commands are relative links into the program's folder, the
# installed zorvex run headless from another folder writes the same trace
# there as the build's, zorvex-pack finds its program (and the page template
# when it was installed) beside itself, both tell the version, zorvex's usage
# names the command it was started by, the manual
# pages read without warnings, the icons have their sizes, and the desktop
# entry and the metainfo pass their validators, and the copyright names the
# files that are installed.
set -euo pipefail
build=$1 source=$2 version=$3 prefix=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/zorvex-install-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
need() {
  [ -n "$(command -v "$1")" ] || { echo "FAIL: $1 is not installed (./setup.sh test)" >&2; exit 1; }
}
need desktop-file-validate
need appstreamcli
need man
need file

DESTDIR=$root cmake --install "$build" >"$work/install.log" || { cat "$work/install.log"; exit 1; }
usr=$root$prefix

for link in games/zorvex bin/zorvex-pack; do
  target=$(readlink "$usr/$link") || { fail "$link is not a link"; continue; }
  case $target in /*) fail "$link points to the absolute $target" ;; esac
  [ -x "$usr/$link" ] || fail "$link leads to no program"
done
[ -f "$usr/lib/games/zorvex/zorvex.exe" ] || fail "no zorvex.exe in the program's folder"

# The same run from the build and from the installed command, each started
# in a folder of its own that holds no zorvex.exe.
mkdir -p "$work/from-build" "$work/from-install"
(cd "$work/from-build" && "$build/zorvex.exe" --headless --keys 400:space --trace t.txt)
(cd "$work/from-install" && "$usr/games/zorvex" --headless --keys 400:space --trace t.txt)
[ -s "$work/from-build/t.txt" ] || fail "the build's run wrote no trace"
cmp -s "$work/from-build/t.txt" "$work/from-install/t.txt" || fail "the installed zorvex's trace differs from the build's"

[ "$("$usr/games/zorvex" --version)" = "zorvex $version" ] || fail "zorvex --version"
[ "$("$usr/bin/zorvex-pack" --version)" = "zorvex-pack $version" ] || fail "zorvex-pack --version"
# The usage and the hint after a wrong option name the command as one types
# it: the build's zorvex.exe, the installed zorvex.
for called in "$build/zorvex.exe:zorvex.exe" "$usr/games/zorvex:zorvex"; do
  program=${called%:*} name=${called##*:}
  [ "$("$program" --help | sed -n 1p)" = "usage: $name [options]" ] || fail "$name --help names another command"
  hint=$("$program" --no-such-option 2>&1 || true)
  [[ $hint == *"Try '$name --help'."* ]] || fail "$name's hint after a wrong option: $hint"
done

# zorvex-pack with no --from takes the installed zorvex.exe beside it.
mkdir -p "$work/mine"
if (cd "$work/mine" && "$usr/bin/zorvex-pack" --picture "$source/assets/picture.gif" --text "$source/assets/scroll.txt" \
    --out "$work/mine/zorvex.exe" >"$work/pack.log" 2>&1); then
  cmp -s "$work/mine/zorvex.exe" "$usr/lib/games/zorvex/zorvex.exe" ||
    fail "zorvex-pack of the installed program's own picture and text made another zorvex.exe"
else
  cat "$work/pack.log" >&2
  fail "the installed zorvex-pack did not find its zorvex.exe"
fi
if [ -e "$usr/share/games/zorvex/zorvex-page.html" ]; then
  (cd "$work/mine" && "$usr/bin/zorvex-pack" --web page.html >"$work/web.log" 2>&1) ||
    { cat "$work/web.log" >&2; fail "the installed zorvex-pack --web did not find the page template"; }
fi

for page in man6/zorvex.6.gz man1/zorvex-pack.1.gz; do
  if ! MANWIDTH=80 man --warnings -l "$usr/share/man/$page" >"$work/page.txt" 2>"$work/page.err" ||
     [ -s "$work/page.err" ]; then
    cat "$work/page.err" >&2
    fail "$page does not read cleanly"
  fi
  grep -q -- '--help' "$work/page.txt" || fail "$page shows no options"
done
for completion in zorvex zorvex-pack; do
  bash -n "$usr/share/bash-completion/completions/$completion" || fail "the $completion completion is not bash"
done

for side in 16 22 24 32 48 64 128 256; do
  icon=$usr/share/icons/hicolor/${side}x$side/apps/zorvex.png
  file -b "$icon" | grep -q "^PNG image data, $side x $side," || fail "$icon is not a $side-pixel PNG"
done

desktop-file-validate "$usr/share/applications/org.example.zorvex.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$usr/share/metainfo/org.example.zorvex.metainfo.xml" ||
  fail "appstreamcli validate"
exec_line=$(sed -n 's/^Exec=//p' "$usr/share/applications/org.example.zorvex.desktop")
[ "$exec_line" = "$prefix/games/zorvex" ] || fail "the menu entry starts $exec_line, not $prefix/games/zorvex"
grep -q "^\.I $prefix/lib/games/zorvex/zorvex.exe\$" "$build/dist/zorvex.6" ||
  fail "the manual page does not name $prefix/lib/games/zorvex/zorvex.exe"

# Every file the copyright names by its path (under usr/, as the package
# installs it) is one that is installed; the web pages only when they are.
while read -r pattern; do
  [ "$pattern" = "*" ] && continue
  case $pattern in usr/share/games/*) [ -d "$usr/share/games/zorvex" ] || continue ;; esac
  [ -n "$(compgen -G "$usr/${pattern#usr/}")" ] || fail "the copyright names $pattern, which is not installed"
done < <(sed -n 's/^Files: //p' "$usr/share/doc/zorvex/copyright")

[ "$failures" -eq 0 ]
