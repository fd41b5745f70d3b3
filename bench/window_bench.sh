#!/usr/bin/env bash
# The window's cost: zorvex.exe in a window under Xvfb at the default size for
# SECONDS (default 20), with the picture and the scroller on the screen; the
# CPU share of one core (user + system time over wall time, from /proc) and
# the pacing figures of --stats, beside the same frames on the headless host.
#
#   bench/window_bench.sh [BUILD_DIR] [SECONDS] [VARIANT...]
#
# VARIANT: default (the presentation the program chooses), gpu (the renderer
# forced, here OpenGL in software), no-realtime (ordinary scheduling).
set -euo pipefail

build=${1:-build}
seconds=${2:-20}
shift $(( $# > 2 ? 2 : $# ))
variants=("$@")
[ ${#variants[@]} -eq 0 ] && variants=(default)
settle=4   # the picture is revealed about 2.5 s after the start

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "window_bench: $tool is missing (run setup.sh)" >&2; exit 1; }
done
cd "$build"
[ -x ./zorvex.exe ] || { echo "window_bench: no zorvex.exe in $build" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
show_pid=
cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
unset WAYLAND_DISPLAY

ticks=$(getconf CLK_TCK)
# user + system time of a process, in clock ticks
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
now_s() { date +%s.%N; }

echo "window benchmark: ${seconds} s at the default size on Xvfb 1280x1024, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for variant in "${variants[@]}"; do
  env_args=()
  case "$variant" in
    default) ;;
    gpu) env_args=(ZORVEX_PRESENT=gpu) ;;
    no-realtime) env_args=(ZORVEX_REALTIME=0) ;;
    *) echo "window_bench: unknown variant $variant" >&2; exit 2 ;;
  esac
  env "${env_args[@]}" ./zorvex.exe --stats 2>"$work/stderr" &
  show_pid=$!
  start=$(now_s)
  xdotool search --sync --onlyvisible --name '^zorvex$' >/dev/null
  geometry=$(xdotool search --onlyvisible --name '^zorvex$' getwindowgeometry | awk '/Geometry/ { print $2 }')
  sleep "$settle"
  c0=$(cpu_ticks "$show_pid"); x0=$(cpu_ticks "$xvfb_pid"); t0=$(now_s)
  sleep "$(( seconds - settle ))"
  c1=$(cpu_ticks "$show_pid"); x1=$(cpu_ticks "$xvfb_pid"); t1=$(now_s)
  xdotool key space
  wait "$show_pid" || { echo "window_bench: zorvex.exe failed: $(cat "$work/stderr")" >&2; exit 1; }
  show_pid=
  end=$(now_s)
  stats=$(grep 'frames presented' "$work/stderr" || true)
  awk -v c="$((c1 - c0))" -v x="$((x1 - x0))" -v a="$t0" -v b="$t1" -v k="$ticks" -v v="$variant" -v g="$geometry" \
      -v s="$start" -v e="$end" 'BEGIN {
    w = b - a
    printf "  %-12s window %s, picture and scroller on screen for %.1f s: zorvex %.2f%% of a core, Xvfb %.2f%%\n",
           v, g, w, 100 * c / k / w, 100 * x / k / w
    printf "  %-12s whole run %.1f s\n", "", e - s
  }'
  echo "               ${stats#zorvex: }"
done

# The same frames on the headless host: as fast as it goes.
frames=$(( seconds * 70 ))
TIMEFORMAT='%3U %3S %3R'
{ time ./zorvex.exe --headless --keys "${frames}:space" >/dev/null 2>&1; } 2>"$work/time" || true
read -r user sys wall <"$work/time"
awk -v u="$user" -v s="$sys" -v w="$wall" -v f="$frames" 'BEGIN {
  printf "  headless     the same %d frames and the fade: %.3f s CPU in %.3f s (%.0f frames a second; %.3f%% of a core if paced over %.0f s)\n",
         f, u + s, w, (f + 64) / (w > 0 ? w : 1), 100 * (u + s) / ((f + 64) / 70.0863), (f + 64) / 70.0863
}'
