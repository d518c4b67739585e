#!/usr/bin/env bash
# URL parsing benchmark: inputs per second over the web-platform-tests URL
# inputs, our library side by side with Node's URL, in one run.
#
#   bench/url/run.sh [SECONDS]   (default 3 seconds per measurement)
#
# Builds the driver optimised in build/bench-url, then runs each side in turn.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-3}"
data="tests/url/wpt/urltestdata.json"
if [ ! -f "$data" ]; then
  echo "url bench: missing $data" >&2
  exit 1
fi

cmake -S bench/url -B build/bench-url -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench-url --target corvix_url_bench -j2 >/dev/null

inputs=$(node -e "console.log(JSON.parse(require('fs').readFileSync(process.argv[1],'utf8')).filter(e=>typeof e==='object').length)" "$data")
ours=$(build/bench-url/corvix_url_bench "$data" "$seconds")
theirs=$(node bench/url/node_bench.mjs "$data" "$seconds")

echo "URL parsing, $inputs inputs of urltestdata.json, ${seconds}s per measurement"
printf '%-34s %14s %10s\n' "parser" "inputs/s" "rounds"
while read -r mode rate rounds; do
  printf '%-34s %14s %10s\n' "corvix::url ($mode)" "$rate" "$rounds"
done <<<"$ours"
read -r _ node_rate node_rounds <<<"$theirs"
printf '%-34s %14s %10s\n' "node $(node --version) URL (parse+href)" "$node_rate" "$node_rounds"
ours_href=$(awk '$1 == "parse+href" { print $2 }' <<<"$ours")
awk -v a="$ours_href" -v b="$node_rate" 'BEGIN { printf "ratio corvix::url / node (parse+href): %.2f\n", a / b }'
node bench/rows.mjs --bench url --figure "parse + href of urltestdata.json inputs" --value "$ours_href" --unit inputs/s \
  --reference "$node_rate" --reference-label "node $(node --version) URL" --better higher
