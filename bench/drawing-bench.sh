#!/usr/bin/env bash
# Times drawing a 500-page A4 document of wrapped text in an embedded subset
# of Liberation Sans through the engine (bench/DrawingTool.cpp: NewPage and
# DrawWrappedText per page, then SaveToFile) against `mutool create` writing
# the same lines in the same font from page-description files, in the same
# run, and checks both outputs with qpdf. Making the page files (the lines
# come from the engine's wrapping) is not timed.
# Usage: bench/drawing-bench.sh BUILD_DIR [PAGES] [ROUNDS]   (BUILD_DIR configured with -DTREVALO_BENCH=ON)
set -euo pipefail
tool="$1/bench/DrawingTool"
pages="${2:-500}"
rounds="${3:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/peer"
"$tool" peer "$work/peer" "$pages"
best() {  # best wall time in seconds of $rounds runs of the command
  local b=999999 t
  for _ in $(seq "$rounds"); do
    local s=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t=$(echo "$(date +%s.%N) - $s" | bc)
    b=$(echo "if ($t < $b) $t else $b" | bc)
  done
  echo "$b"
}
engine=$(best "$tool" engine "$work/engine.pdf" "$pages")
mutool=$(best mutool create -O compress -o "$work/mutool.pdf" "$work"/peer/page-*.txt)
for f in engine mutool; do
  qpdf --check "$work/$f.pdf" >/dev/null && \
    echo "$f output: qpdf --check clean, $(pdfinfo "$work/$f.pdf" | awk '/^Pages/ {print $2}') pages, $(du -k "$work/$f.pdf" | cut -f1) KiB"
done
printf '%s pages of wrapped text: engine %.3f s, mutool create %.3f s, ratio %.2f (best of %s)\n' \
  "$pages" "$engine" "$mutool" "$(echo "$engine / $mutool" | bc -l)" "$rounds"
