#!/usr/bin/env bash
# fuzz/run.sh BUILD SECONDS [TARGET...]: runs every fuzz target of the
# build (the list in BUILD/fuzz/targets.txt), or those named, for SECONDS
# each: a fresh seed corpus from its seeds program, the corpus it grew in
# earlier runs, findings as BUILD/TARGET-crash-*. One line per target with
# its runs and executions per second; exit 1 when any target found
# something.
set -uo pipefail
build=$1
seconds=$2
shift 2
# targets.txt: "NAME|FLAGS|SEED COMMAND" for each target, {} in the seed
# command standing for the seeds folder.
declare -A flags seeder
while IFS='|' read -r name f s; do
  flags[$name]=$f
  seeder[$name]=$s
done < "$build/fuzz/targets.txt"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then mapfile -t targets < <(cut -d'|' -f1 "$build/fuzz/targets.txt"); fi
status=0
for t in "${targets[@]}"; do
  seeds=$build/$t-seeds
  corpus=$build/$t-corpus
  rm -rf "$seeds" && mkdir -p "$seeds" "$corpus"
  if [ -n "${seeder[$t]:-}" ]; then
    command=${seeder[$t]//\{\}/$seeds}
    # shellcheck disable=SC2086
    $command > /dev/null || status=1
  fi
  log=$build/$t.log
  # shellcheck disable=SC2086
  if "$build/fuzz/$t" ${flags[$t]:-} -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$build/$t-crash-" "$corpus" "$seeds" > "$log" 2>&1; then
    result=passed
  else
    result=FAILED
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "fuzz: $t $result: ${runs:-0} runs in $seconds s, ${rate:-0} exec/s (log: $log)"
  if [ $result = FAILED ]; then tail -n 40 "$log"; fi
done
exit $status
