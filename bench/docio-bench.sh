#!/usr/bin/env bash
# Times loading and saving a large PDF file through the document model against
# `mutool clean IN OUT` and `qpdf IN OUT`, and AES-256 encryption against
# `mutool clean -E aes-256` and `qpdf --encrypt ... 256 --`, all in the same
# run, and reports medians, peak memory and the ratios.
#
# Usage: bench/docio-bench.sh BUILD_DIR [ROUNDS] [REPEAT]
#   BUILD_DIR  a tree configured with -DTREVALO_BENCH=ON (DocIOTool is built here)
#   ROUNDS     timed rounds per job (default 7; the median is reported)
#   REPEAT     how many times the corpus list is merged into the large file
#              (default 6: about 7,600 pages)
#
# The large file is made deterministically by qpdf from the corpus files that
# qpdf checks clean, are not encrypted and have pages, taken in name order and
# repeated REPEAT times. It is kept in $DOCIO_BENCH_DIR (default
# /tmp/docio-bench) and reused while the corpus and REPEAT stay the same.
set -euo pipefail

build="${1:?usage: $0 BUILD_DIR [ROUNDS] [REPEAT]}"
rounds="${2:-7}"
repeat="${3:-6}"
here="$(cd "$(dirname "$0")" && pwd)"
corpus="${TREVALO_CORPUS_DIR:-$here/../../shared/corpus}/qpdf"
corpus="$(cd "$corpus" && pwd)"
tool="$(cd "$build" && pwd)/bench/DocIOTool"
work="${DOCIO_BENCH_DIR:-/tmp/docio-bench}"
owner="bench-owner"
user="bench-user"

[ -x "$tool" ] || { echo "no $tool: ninja -C $build DocIOTool" >&2; exit 1; }
for t in qpdf mutool python3; do
  command -v "$t" >/dev/null || { echo "$t is needed" >&2; exit 1; }
done
mkdir -p "$work"

# --- the large file -------------------------------------------------------
mapfile -t files < <(LC_ALL=C awk -F'\t' 'NR > 1 && $2 + 0 > 0 && $4 == "-" && $5 == "clean" { print $1 }' \
                       "$corpus/manifest.tsv" | LC_ALL=C sort)
big="$work/large-$repeat.pdf"
if [ ! -s "$big" ]; then
  args=()
  for ((r = 0; r < repeat; r++)); do
    for f in "${files[@]}"; do args+=("$corpus/$f"); done
  done
  qpdf --empty --deterministic-id --warning-exit-0 --no-warn --pages "${args[@]}" -- "$big.tmp"
  mv "$big.tmp" "$big"
fi
pages="$(qpdf --show-npages "$big")"
bytes="$(stat -c %s "$big")"
printf 'Large file: %s, %d pages, %.1f MB, from %d corpus files x %d\n' \
  "$big" "$pages" "$(echo "$bytes / 1048576" | bc -l)" "${#files[@]}" "$repeat"

# --- the jobs, in one run -------------------------------------------------
out="$work/out"
mkdir -p "$out"
python3 "$here/docio_measure.py" "$rounds" \
  "ours-save=$tool save $big $out/ours-save.pdf" \
  "mutool-save=mutool clean $big $out/mutool-save.pdf" \
  "qpdf-save=qpdf --warning-exit-0 $big $out/qpdf-save.pdf" \
  "ours-aes256=$tool encrypt $big $out/ours-aes256.pdf $owner $user" \
  "ours-aes256-loaded=$tool encrypt-loaded $big $out/ours-aes256-loaded.pdf $owner $user" \
  "mutool-aes256=mutool clean -E aes-256 -O $owner -U $user $big $out/mutool-aes256.pdf" \
  "qpdf-aes256=qpdf --warning-exit-0 --encrypt $user $owner 256 -- $big $out/qpdf-aes256.pdf" \
  > "$work/results.txt"

# --- what we wrote must be sound -----------------------------------------
check() {  # FILE [PASSWORD]
  local n
  n="$(qpdf --password="${2:-}" --show-npages "$1" 2>/dev/null || echo "?")"
  if qpdf --password="${2:-}" --check "$1" >/dev/null 2>&1; then
    echo "  $(basename "$1"): qpdf --check clean, $n pages"
  else
    echo "  $(basename "$1"): qpdf --check reports problems, $n pages"
  fi
}
echo "Outputs:"
check "$out/ours-save.pdf"
check "$out/ours-aes256.pdf" "$user"
check "$out/ours-aes256-loaded.pdf" "$user"

# --- the table and the ratios ---------------------------------------------
echo
printf '%-19s %10s %10s %10s  %s\n' job "median s" "min s" "peak MB" status
awk '{ printf "%-19s %10.3f %10.3f %10.1f  %s\n", $1, $2, $3, $4, $5 }' "$work/results.txt"
echo
awk '
  { t[$1] = $2; m[$1] = $4 }
  END {
    for (j = 0; j < 2; j++) {
      job = j == 0 ? "save" : "aes256"
      o = "ours-" job
      printf "%-7s time: ours/mutool %.2f, ours/qpdf %.2f (qpdf/ours %.1fx); ", job, t[o] / t["mutool-" job], t[o] / t["qpdf-" job], t["qpdf-" job] / t[o]
      printf "peak memory: ours/mutool %.2f, ours/qpdf %.2f\n", m[o] / m["mutool-" job], m[o] / m["qpdf-" job]
    }
  }' "$work/results.txt"
