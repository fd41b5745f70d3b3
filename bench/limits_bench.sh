#!/usr/bin/env bash
# Hostile but ordinary command lines, side by side with their plain
# counterparts: wall time and peak memory of each zorvex.exe run (GNU time),
# in a temporary folder with a copy of the build's zorvex.exe.
#
#   bench/limits_bench.sh [BUILD_DIR]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$build/zorvex.exe" "$dir/"
cd "$dir"

run() {
  local label=$1
  shift
  local code=0
  /usr/bin/time -o "$dir/time" -f '%e %M' "$@" >/dev/null 2>&1 || code=$?
  read -r seconds kib < <(tail -n 1 "$dir/time")
  printf '%-58s exit %3d  %6.2f s  %7.1f MB\n' "$label" "$code" "$seconds" "$(echo "$kib / 1024" | bc -l)"
}

run "--frames 1-20 (20 dumps)" \
  ./zorvex.exe --headless --max-frames 20 --dump-frames d1 --frames 1-20
run "--frames 1-10000000,20000000-30000000 (20 dumps)" \
  ./zorvex.exe --headless --max-frames 20 --dump-frames d2 --frames 1-10000000,20000000-30000000
run "--frames of five wide ranges up to 4000000000 (20 dumps)" \
  ./zorvex.exe --headless --max-frames 20 --dump-frames d3 \
  --frames 1-800000000,800000002-1600000000,1600000002-2400000000,2400000002-3200000000,3200000002-4000000000
run "--memory 560 (the default)" ./zorvex.exe --headless --max-frames 20 --memory 560
run "--memory 4194304 (refused)" ./zorvex.exe --headless --max-frames 20 --memory 4194304
run "--keys 4000000001:space (refused)" ./zorvex.exe --headless --max-frames 20 --keys 4000000001:space
