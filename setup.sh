#!/usr/bin/env bash
# Installs the Debian packages zorvex needs, by purpose; does nothing when
# every package is already there.
#   ./setup.sh          what building and running need (make build, make run,
#                       make install): compilers, CMake, the libraries the
#                       programs link, SDL2's headers for the window (SDL2
#                       itself is loaded when a window opens), the PC fonts
#                       converted at build time, FFmpeg for --record;
#                       Boost (Beast), SQLite, libpq and OpenSSL for the
#                       share service and zorvex-pack --share, libqrencode
#                       for zorvex-pack --qr
#   ./setup.sh test     and what the tests need (make test): GoogleTest,
#                       Google Benchmark, clang and its fuzzing runtime,
#                       Python, Xvfb, xdotool, x11-apps, ImageMagick and
#                       openbox for the window's tests, and the checkers of
#                       the package and its desktop files (lintian,
#                       desktop-file-validate, appstreamcli, man),
#                       bash-completion for the completions' test, and
#                       PostgreSQL, wrk, sqlite3, python3-cryptography and
#                       zbar-tools for the share service's tests and
#                       benchmarks
#   ./setup.sh deb      and what make deb needs: dpkg-dev (dpkg-shlibdeps),
#                       file
#   ./setup.sh web      and what the web page and its tests need (make web):
#                       emscripten, node, terser, zopfli,
#                       chromium, firefox-esr; and the Debian
#                       source packages of libimagequant, libxmp, libpng,
#                       zlib, libjpeg-turbo and libexif at the versions the
#                       native build links, for the maker page's and the
#                       tune's WebAssembly
#                       (unpacked in build-deps/, see fetch_sources)
#                       and the npm packages of package-lock.json (the
#                       video muxer and its bundler; puppeteer-core and
#                       pngjs for the tests) into node_modules/
# Several purposes may be given at once (./setup.sh test web);
# ./setup.sh --list [PURPOSE...] prints the packages and installs nothing.
set -euo pipefail
build_packages=(
  build-essential cmake pkg-config git
  zlib1g-dev libpng-dev libfreetype-dev libsdl2-dev libx11-dev
  libgif-dev libimagequant-dev libxmp-dev libstb-dev libjpeg-dev libwebp-dev libexif-dev libtiff-dev
  fonts-pc fonts-pc-extra
  ffmpeg
  libboost-dev libsqlite3-dev libpq-dev libssl-dev libqrencode-dev
)
deb_packages=(dpkg-dev file)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev python3
  xvfb xdotool x11-apps imagemagick openbox
  "${deb_packages[@]}" lintian desktop-file-utils appstream man-db bash-completion
  postgresql wrk sqlite3 python3-cryptography zbar-tools
)
web_packages=(emscripten nodejs node-terser zopfli chromium firefox-esr dpkg-dev)

list=false
if [ "${1:-}" = --list ]; then
  list=true
  shift
fi
packages=("${build_packages[@]}")
web=false
for purpose in "$@"; do
  case $purpose in
  test) packages+=("${test_packages[@]}") ;;
  deb) packages+=("${deb_packages[@]}") ;;
  web)
    web=true
    packages+=("${web_packages[@]}")
    # Debian's npm only where node came without one.
    command -v npm >/dev/null 2>&1 || packages+=(npm)
    ;;
  *)
    echo "setup: no purpose '$purpose' (test, deb or web)" >&2
    exit 2
    ;;
  esac
done
# Each package once, in the order first named.
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | awk '!seen[$0]++')
if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
if [ ${#missing[@]} -ne 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
$web || exit 0

# The maker page compiles libimagequant and the PNG and JPEG readers'
# libraries, and the tune libxmp, to WebAssembly from the Debian source
# packages of exactly the versions the native programs link, so that both
# sides read, quantise and play alike.
# Each is unpacked (Debian's patches applied) into build-deps/NAME-VERSION/
# (the version without its epoch) once; a deb-src entry for Debian's
# archive is added when apt has none. Where the archive no longer has the
# source of the installed version (a security update replaced it), the
# package is upgraded to the archive's version first, the library the
# programs link with it.
deps_dir="${ZORVEX_DEB_SOURCES:-$(cd "$(dirname "$0")" && pwd)/build-deps}"
fetch_sources() {  # the binary package whose source is wanted
  local source version
  source=$(dpkg-query -W -f='${source:Package}' "$1")
  version=$(dpkg-query -W -f='${source:Version}' "$1")
  local folder="$deps_dir/$source-${version#*:}"
  [ -f "$folder/.unpacked" ] && return 0
  if ! apt-get source --print-uris -qq "$source=$version" 2>/dev/null | grep -q .; then
    if ! grep -rqs '^\(Types: .*deb-src\|deb-src \)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
      echo "setup: adding Debian's source archive to apt (/etc/apt/sources.list.d/zorvex-deb-src.sources)" >&2
      . /etc/os-release
      printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" \
        "Suites: $VERSION_CODENAME $VERSION_CODENAME-updates" "Components: main" \
        "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" "" \
        "Types: deb-src" "URIs: http://deb.debian.org/debian-security" \
        "Suites: $VERSION_CODENAME-security" "Components: main" \
        "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
        "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/zorvex-deb-src.sources >/dev/null
    fi
    "${sudo_cmd[@]}" apt-get update -qq
  fi
  if ! apt-get source --print-uris -qq "$source=$version" 2>/dev/null | grep -q .; then
    echo "setup: the archive no longer has the source of $1 $version: upgrading $1" >&2
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 install -qq -y --only-upgrade "$1" >/dev/null
    version=$(dpkg-query -W -f='${source:Version}' "$1")
    folder="$deps_dir/$source-${version#*:}"
    [ -f "$folder/.unpacked" ] && return 0
  fi
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/zorvex-deb-src.XXXXXX")
  echo "setup: fetching the Debian source of $source $version" >&2
  (cd "$work" && apt-get source -qq "$source=$version" >/dev/null 2>&1) ||
    { rm -rf "$work"; echo "setup: apt-get source $source=$version failed" >&2; exit 1; }
  mkdir -p "$deps_dir"
  rm -rf "${folder:?}"
  mv "$work/$(cd "$work" && ls -d "$source"-*/ | head -n1)" "$folder"
  rm -rf "$work"
  touch "$folder/.unpacked"
}
for p in libimagequant-dev libxmp-dev libpng-dev zlib1g-dev libjpeg62-turbo-dev libexif-dev; do fetch_sources "$p"; done

# The web pages' npm packages, exactly as package-lock.json pins them,
# without their install scripts; again only when the lock file changed
# since node_modules/ was filled.
npm_dir="$(cd "$(dirname "$0")" && pwd)"
if ! cmp -s "$npm_dir/package-lock.json" "$npm_dir/node_modules/.zorvex-lock" 2>/dev/null; then
  echo "setup: npm ci (package-lock.json)" >&2
  (cd "$npm_dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  cp "$npm_dir/package-lock.json" "$npm_dir/node_modules/.zorvex-lock"
fi
