#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing zorvex need.
# Does nothing when every package is already there.
#   ./setup.sh        what make run and the native build need
#   ./setup.sh web    and what the web page and its tests need (make web,
#                     make test): emscripten, node, chromium
set -euo pipefail
packages=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libfreetype-dev libsdl2-dev
  libgif-dev libimagequant-dev libstb-dev libjpeg-dev libwebp-dev libexif-dev libtiff-dev
  fonts-pc fonts-pc-extra
  clang libclang-rt-14-dev
  libx11-dev ffmpeg xvfb xdotool x11-apps imagemagick openbox
)
if [ "${1:-}" = web ]; then
  packages+=(emscripten nodejs chromium)
fi
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "setup: installing ${missing[*]}" >&2
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
