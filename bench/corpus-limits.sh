#!/usr/bin/env bash
# Opens every corpus file through the direct-access reader, one process per
# file, and reports the slowest file and the largest peak memory.
# Usage: bench/corpus-limits.sh BUILD_DIR   (a tree configured with -DTREVALO_BENCH=ON,
#        for example with -DTREVALO_SANITIZE=ON to measure under the sanitizers)
set -euo pipefail
tool="$1/bench/CorpusOpenTool"
corpus="$(cd "$(dirname "$0")/../../shared/corpus/qpdf" && pwd)"
tail -n +2 "$corpus/manifest.tsv" | while IFS=$'\t' read -r file pages password rest; do
  /usr/bin/time -f "%e %M" -o /tmp/corpus-limits.$$ timeout 60 "$tool" "$corpus/$file" "$password" >/dev/null 2>&1 || true
  read -r secs kb < /tmp/corpus-limits.$$ || true
  printf '%s\t%s\t%s\n' "$secs" "$kb" "$file"
done | sort -n | awk -F'\t' '
  { n++; if ($1 > maxs) { maxs = $1; fs = $3 } if ($2 > maxk) { maxk = $2; fk = $3 } }
  END { printf "%d files; slowest %.2f s (%s); largest peak memory %.1f MB (%s)\n", n, maxs, fs, maxk / 1024, fk }'
rm -f /tmp/corpus-limits.$$
