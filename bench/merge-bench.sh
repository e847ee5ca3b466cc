#!/usr/bin/env bash
# Times merging and page extraction by the engine (MergeTool) against
# mutool, pdfunite and qpdf in the same run, and measures peak memory.
# Usage: bench/merge-bench.sh BUILD_DIR   (a tree configured with -DTREVALO_BENCH=ON,
#        Release mode)
set -uo pipefail
tool="$(cd "$1" && pwd)/bench/MergeTool"
corpus="$(cd "$(dirname "$0")/../../shared/corpus/qpdf" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The corpus files that qpdf checks clean and that are not encrypted.
mapfile -t files < <(tail -n +2 "$corpus/manifest.tsv" |
  awk -F'\t' '$5 == "clean" && $4 == "-" && $2 != "" { print $1 }' | sed "s|^|$corpus/|")

# Runs a command five times; prints the median wall time and the largest peak memory.
timed() {
  local label="$1"; shift
  local times=() kb=0 rc=0
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f "%e %M" -o "$work/t" "$@" >/dev/null 2>&1; rc=$?
    # The last line holds the figures (a failing command adds a line before it).
    read -r s k < <(tail -n 1 "$work/t")
    times+=("$s"); (( k > kb )) && kb=$k
  done
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)
  printf '%-44s %8.2f s %8.1f MB  (exit %d)\n' "$label" "$median" "$(echo "$kb / 1024" | bc -l)" "$rc"
}

# Median of the engine's own timing (inside the process, without start-up).
inner() {
  for _ in 1 2 3 4 5; do "$tool" "$@" | awk '{ print $6 }'; done | sort -n | sed -n 3p
}

for n in 10 100; do
  set -- "${files[@]:0:$n}"
  echo "== merging $n corpus files"
  timed "engine MergeFileList" "$tool" merge "$work/e.pdf" "$@"
  echo "   engine inside the process: $(inner merge "$work/e.pdf" "$@") s"
  timed "mutool merge" mutool merge -o "$work/m.pdf" "$@"
  timed "pdfunite" pdfunite "$@" "$work/p.pdf"
  timed "qpdf --empty --pages" qpdf --empty --pages "$@" -- "$work/q.pdf"
done

echo "== extracting pages 100-4000 of a 5000-page file"
"$tool" make "$work/big.pdf" 5000 300
timed "engine ExtractFilePages" "$tool" extract "$work/big.pdf" 100-4000 "$work/x.pdf"
echo "   engine inside the process: $(inner extract "$work/big.pdf" 100-4000 "$work/x.pdf") s"
timed "mutool merge -o out in RANGE" mutool merge -o "$work/mx.pdf" "$work/big.pdf" 100-4000
timed "qpdf --pages" qpdf "$work/big.pdf" --pages "$work/big.pdf" 100-4000 -- "$work/qx.pdf"

echo "== merging two files of 50 MB"
"$tool" make "$work/b1.pdf" 50 1000000
"$tool" make "$work/b2.pdf" 50 1000000
ls -l "$work/b1.pdf" "$work/b2.pdf" | awk '{ printf "   input %s: %.1f MB\n", $9, $5 / 1048576 }'
timed "engine MergeFileList" "$tool" merge "$work/big2.pdf" "$work/b1.pdf" "$work/b2.pdf"
timed "mutool merge" mutool merge -o "$work/mbig.pdf" "$work/b1.pdf" "$work/b2.pdf"
timed "qpdf --empty --pages" qpdf --empty --pages "$work/b1.pdf" "$work/b2.pdf" -- "$work/qbig.pdf"
