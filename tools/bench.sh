#!/usr/bin/env bash
# Runs every benchmark of the project in one go and prints one table of their
# figures, each beside its reference measured in the same run, with the ratio
# and the goal. Each benchmark's own report goes to the terminal and to
# build/bench/NAME.log; the rows behind the table to build/bench/rows.jsonl.
#
#   tools/bench.sh [--build DIR] [--short [--guard FACTOR]] [NAME...]
#
# NAME is one of shell, client, service, scale, store, url (default: all, in that
# order). Needs the development build (cmake --preset dev && cmake --build
# --preset dev). A benchmark that fails is named at the end and the others
# still run; the exit status is then 1.
#
# --short is the regression guard: fewer rounds and shorter measurements of
# the figures that have a reference in the same run (a couple of minutes),
# and the exit status is 1 when a figure misses its goal by more than FACTOR
# (default 1.5): a figure that fell that far against its reference. Short
# figures are noisier than a full run's; the full run is the one to quote.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/dev
short=0
guard=1.5
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=${2:?--build needs a folder}; shift 2 ;;
    --short) short=1; shift ;;
    --guard) guard=${2:?--guard needs a factor}; shift 2 ;;
    *) break ;;
  esac
done

# The command line of each benchmark, in the order they run.
declare -A commands=(
  [shell]="bench/shell/run.sh --build $build"
  [client]="node bench/client/bench.mjs --site $build/site --config $build/generated/site-config.json"
  [service]="bench/service/run.sh $build"
  [scale]="bench/service/scale.sh $build"
  [store]="bench/store/run.sh $build/site"
  [url]="bench/url/run.sh"
)
order=(shell client service scale store url)
if [ "$short" = 1 ]; then
  commands=(
    [shell]="bench/shell/run.sh --build $build --runs 2 --settle 5 --idle 4 --only start,token"
    [client]="node bench/client/bench.mjs --site $build/site --config $build/generated/site-config.json --runs 2 --tokens 4000 --only boot,stream --cases idle,reference,lines,rich"
    [service]="bench/service/run.sh $build --sections 1,3 --duration 2 --rounds 3"
    [store]="bench/store/run.sh $build/site 1"
    [url]="bench/url/run.sh 1"
  )
  order=(shell client service store url)
fi

names=("$@")
[ ${#names[@]} -gt 0 ] || names=("${order[@]}")
for name in "${names[@]}"; do
  [ -n "${commands[$name]:-}" ] || { echo "bench: no benchmark named $name (${order[*]})" >&2; exit 2; }
done

out=build/bench
mkdir -p "$out"
export CORVIX_BENCH_ROWS="$out/rows.jsonl"
: >"$CORVIX_BENCH_ROWS"

failed=()
for name in "${names[@]}"; do
  echo "== $name: ${commands[$name]}"
  # shellcheck disable=SC2086 # the command lines are split on purpose
  if ! ${commands[$name]} 2>&1 | tee "$out/$name.log"; then
    failed+=("$name")
  fi
  echo
done

echo "== all figures of this run ($(date -u '+%Y-%m-%d %H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg))"
if [ "$short" = 1 ]; then
  node bench/table.mjs --guard "$guard" "$CORVIX_BENCH_ROWS" || failed+=("guard")
else
  node bench/table.mjs "$CORVIX_BENCH_ROWS"
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "bench: failed: ${failed[*]} (see $out/NAME.log)" >&2
  exit 1
fi
