#!/usr/bin/env bash
# Every job where the engine or the batch used to lose, each against its peer,
# in one run: the engine's rows (bench/speed-bench.sh: extraction, AES-256
# encryption and decryption, the application's decrypt, the merge of 10 small
# files), the batch "one PDF from all files" over 1,000 PDFs
# (bench/batch-merge-bench.sh), 20 office files through the batch
# (bench/office-bench.sh) and images to PDF (bench/images-bench.sh). Each
# script's own report is kept in $SPEED_ROWS_DIR (default /tmp/speed-rows);
# the summary at the end gives every row against its peer.
#
# Usage: bench/speed-rows.sh BUILD_DIR [ROUNDS]
#   BUILD_DIR  a Release tree configured with -DTREVALO_BENCH=ON, with the
#              bench tools and the exporter tools built
#   ROUNDS     timed rounds for the quick rows (default 7; the office row
#              takes 3, the batch row 5)
set -euo pipefail
build="${1:?usage: $0 BUILD_DIR [ROUNDS]}"
rounds="${2:-7}"
here="$(cd "$(dirname "$0")" && pwd)"
out="${SPEED_ROWS_DIR:-/tmp/speed-rows}"
mkdir -p "$out"

run() {  # NAME SCRIPT ARGS...: runs one script, its report to $out/NAME.txt
  local name="$1"; shift
  echo "== $name: $*"
  "$@" > "$out/$name.txt" 2>&1 || { echo "$name FAILED:"; tail -20 "$out/$name.txt"; exit 1; }
}
run engine "$here/speed-bench.sh" "$build" "$rounds"
run batch "$here/batch-merge-bench.sh" "$build" 5
run office env SINGLE=0 "$here/office-bench.sh" "$build" 3
run images "$here/images-bench.sh" "$build" "$rounds"

echo
echo "Engine (ours/peer, medians; goal in the last column):"
sed -n '/^row /,$p' "$out/engine.txt"
echo
echo "Batch \"one PDF from all files\", 1,000 PDFs (goal: <= 3x the engine's MergeFileList):"
sed -n '/^Whole processes/,$p' "$out/batch.txt"
echo
echo "20 office files through the batch (goal: <= 2x one soffice --convert-to call):"
grep '^20 office files' "$out/office.txt"
echo
echo "Images to PDF (goals: 100 JPEGs <= 0.25x img2pdf; under 100 MB for 300 MB of PNGs):"
grep -E '^(100 JPEGs|[0-9]+ PNGs)' "$out/images.txt"
