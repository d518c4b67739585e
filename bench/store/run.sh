#!/usr/bin/env bash
# Site-store benchmark: decompression throughput of the largest stored entry,
# our lookup (a fresh decompression per request, as the program answers) side
# by side with the brotli command-line tool on the same stream, in one run.
#
#   bench/store/run.sh [SITE-DIR] [SECONDS]
#
# SITE-DIR defaults to the built site of the dev preset (build/dev/site). When
# it holds no file of at least 1 MiB, a synthetic film-like file of the size of
# the site's largest film (19,886,119 bytes) is used instead. The largest text
# file is measured too, since text streams (quality 11) decode differently.
# Besides answers over and over in one process, the first answer of a fresh
# process is measured (10 processes), since a process's heap may still hold
# the memory of an earlier answer and spare it the first-write page faults.
set -euo pipefail
cd "$(dirname "$0")/../.."
site="${1:-build/dev/site}"
seconds="${2:-3}"
work="build/bench-store"

cmake -S bench/store -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work" --target corvix_store_bench -j2 >/dev/null
driver="$work/corvix_store_bench"
mkdir -p "$work/data"

largest() {  # largest file under $site matching the find arguments
  [ -d "$site" ] || return 0
  find "$site" -type f "$@" -printf '%s %p\n' | sort -n | tail -1 | cut -d' ' -f2-
}

entries=()
film=$(largest)
if [ -z "$film" ] || [ "$(stat -c %s "$film")" -lt $((1 << 20)) ]; then
  film="$work/data/synthetic-film.webm"
  [ -f "$film" ] || "$driver" synthetic "$film" 19886119
fi
entries+=("$film")
text=$(largest \( -name '*.js' -o -name '*.html' -o -name '*.css' -o -name '*.json' \))
[ -n "$text" ] && entries+=("$text")

# Same qualities as the packer: 5 for media that is already compressed, 11 for text.
quality_for() {
  case "${1,,}" in
    *.png|*.jpg|*.jpeg|*.gif|*.webp|*.avif|*.webm|*.mp4|*.mov|*.m4a|*.mp3|*.ogg|*.woff|*.woff2|*.zip|*.gz|*.br) echo 5 ;;
    *) [ "$(stat -c %s "$1")" -gt $((16 << 20)) ] && echo 5 || echo 11 ;;
  esac
}

first_runs=10  # fresh processes for the first-lookup figure

rate() { awk -v b="$1" -v r="$2" -v s="$3" 'BEGIN { printf "%.1f", b * r / s / 1e6 }'; }

echo "Site store: decompression of one entry into a fresh buffer, ${seconds}s per measurement."
echo "MB/s of decompressed bytes, by wall-clock time and by CPU time (user + system; steadier"
echo "on a shared machine). brotli(1) runs as many rounds, each a new process writing to /dev/null."
printf '%-44s %10s %10s %7s %9s %9s\n' "entry (quality)" "bytes" "stream" "rounds" "wall MB/s" "cpu MB/s"
for entry in "${entries[@]}"; do
  q=$(quality_for "$entry")
  stream="$work/data/$(basename "$entry").q$q.br"
  brotli -q "$q" -w 24 -f -c "$entry" >"$stream"
  size=$(stat -c %s "$entry")
  packed=$(stat -c %s "$stream")
  name="$(basename "$entry") (q$q)"

  read -r bytes rounds wall cpu < <("$driver" lookup "$stream" "$size" "$seconds")
  [ "$bytes" -eq "$size" ] || { echo "store bench: decompressed size differs" >&2; exit 1; }
  printf '%-44s %10s %10s %7s %9s %9s\n' "corvix lookup: $name" "$size" "$packed" "$rounds" \
    "$(rate "$bytes" "$rounds" "$wall")" "$(rate "$bytes" "$rounds" "$cpu")"

  # bash's own `time` reports real, user and system seconds of the loop's processes.
  read -r cli_wall cli_user cli_sys < <(
    TIMEFORMAT='%R %U %S'
    { time (for ((i = 0; i < rounds; i++)); do brotli -d -c "$stream" >/dev/null; done); } 2>&1
  )
  cli_cpu=$(awk -v u="$cli_user" -v s="$cli_sys" 'BEGIN { print u + s }')
  printf '%-44s %10s %10s %7s %9s %9s\n' "brotli $(brotli --version | awk '{print $2}') -d: $name" "$size" "$packed" "$rounds" \
    "$(rate "$size" "$rounds" "$cli_wall")" "$(rate "$size" "$rounds" "$cli_cpu")"
  # The first lookup in a fresh process, as when the service decodes a film
  # once into its cache: no memory of an earlier answer is left in the heap to
  # reuse, as for each brotli(1) process.
  read -r first_wall first_cpu < <(
    for ((i = 0; i < first_runs; i++)); do "$driver" lookup "$stream" "$size" 0; done |
      awk '{ wall += $3; cpu += $4 } END { print wall, cpu }'
  )
  printf '%-44s %10s %10s %7s %9s %9s\n' "corvix first lookup: $name" "$size" "$packed" "$first_runs" \
    "$(rate "$size" "$first_runs" "$first_wall")" "$(rate "$size" "$first_runs" "$first_cpu")"

  # The lookup is to be at least as fast as brotli -d on the same stream, by CPU time.
  node bench/rows.mjs --bench store --figure "lookup of $name, by CPU time" --value "$(rate "$bytes" "$rounds" "$cpu")" \
    --unit MB/s --reference "$(rate "$size" "$rounds" "$cli_cpu")" --reference-label "brotli -d" --better higher --goal 1
  node bench/rows.mjs --bench store --figure "first lookup in a process of $name, by CPU time" \
    --value "$(rate "$size" "$first_runs" "$first_cpu")" --unit MB/s --reference "$(rate "$size" "$rounds" "$cli_cpu")" \
    --reference-label "brotli -d" --better higher --goal 1
done
