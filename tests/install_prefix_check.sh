#!/usr/bin/env bash
# install_prefix_check.sh SOURCE
#
# A prefix with a blank (and other characters a shell or a desktop entry
# takes apart) reaches every step of make install as one word: the two
# cmake commands make install runs get it whole, and the desktop entry's
# Exec names the command whole, as desktop-file-validate and the desktop
# entry spec's own unquoting read it.
set -euo pipefail
source=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/zorvex-prefix-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for prefix in '/opt/z v' "/opt/it's here" '/opt/a"b$c`d\e' '/opt/100%' '/usr/local'; do
  # The commands make install would run, each run with a cmake that prints
  # its arguments one a line.
  make -s -n -C "$source" install PREFIX="$prefix" DESTDIR="$work/root" BUILD=build 2>/dev/null |
    grep -E 'CMAKE_INSTALL_PREFIX|cmake --install' >"$work/lines" || true
  [ "$(wc -l <"$work/lines")" = 2 ] || { fail "make install runs no cmake -S and cmake --install"; continue; }
  while IFS= read -r line; do
    PREFIX=$prefix DESTDIR=$work/root bash -c 'cmake() { printf "%s\n" "$@"; }; eval "$1"' _ "$line" >"$work/args"
    grep -qxF -- "-DCMAKE_INSTALL_PREFIX=$prefix" "$work/args" || grep -qxF -- "$prefix" "$work/args" ||
      fail "make install PREFIX='$prefix' gives cmake: $(tr '\n' ' ' <"$work/args")"
  done <"$work/lines"

  # The desktop entry as the install rules make it for this prefix.
  cat >"$work/entry.cmake" <<CMAKE
include("$source/cmake/desktop_exec.cmake")
zorvex_desktop_exec(ZORVEX_GAMES_COMMAND "\${PREFIX}/games/zorvex")
configure_file("$source/dist/org.example.zorvex.desktop.in" "$work/org.example.zorvex.desktop" @ONLY)
CMAKE
  cmake -DPREFIX="$prefix" -P "$work/entry.cmake"
  desktop-file-validate "$work/org.example.zorvex.desktop" >"$work/validate" 2>&1 ||
    fail "the desktop entry for '$prefix': $(cat "$work/validate")"
  exec_line=$(sed -n 's/^Exec=//p' "$work/org.example.zorvex.desktop")
  # As a desktop entry is read: the string's escapes, then the quoted argument's.
  got=$(python3 - "$exec_line" <<'PY'
import sys
value = sys.argv[1]
out, i = "", 0
while i < len(value):  # a string value's escapes
    if value[i] == "\\" and i + 1 < len(value):
        out += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1], "\\" + value[i + 1])
        i += 2
    else:
        out += value[i]
        i += 1
out = out.replace("%%", "%")
args, arg, quoted, i = [], "", False, 0
while i < len(out):
    c = out[i]
    if quoted and c == "\\" and i + 1 < len(out) and out[i + 1] in '"`$\\':
        arg += out[i + 1]
        i += 2
        continue
    if c == '"':
        quoted = not quoted
    elif c == " " and not quoted:
        args.append(arg)
        arg = ""
    else:
        arg += c
    i += 1
args.append(arg)
print(len(args))
print(args[0])
PY
)
  [ "$got" = "1
$prefix/games/zorvex" ] || fail "Exec=$exec_line reads as: $got"
done
[ "$failures" = 0 ] || exit 1
echo "make install and the desktop entry take every prefix whole"
