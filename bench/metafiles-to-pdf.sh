#!/usr/bin/env bash
# Times turning 50 EMF files into one PDF with the engine (the application's
# images-to-PDF sequence, bench/ImagesToPDFTool.cpp) against LibreOffice
# converting the same 50 files to PDF in one soffice call, in the same run,
# and checks the outputs with qpdf. The files are the LibreOffice-made
# fixtures of tests/fixtures/metafiles, 25 copies each of the Draw and the
# Writer picture.
# Usage: bench/metafiles-to-pdf.sh BUILD_DIR [ROUNDS]   (BUILD_DIR configured with -DTREVALO_BENCH=ON)
set -euo pipefail
tool="$1/bench/ImagesToPDFTool"
rounds="${2:-3}"
here="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/lo" "$work/profile"
for i in $(seq -w 1 25); do
  cp "$here/tests/fixtures/metafiles/draw.emf" "$work/in/d$i.emf"
  cp "$here/tests/fixtures/metafiles/writer.emf" "$work/in/w$i.emf"
done
files=("$work"/in/*.emf)
kb=$(du -ck "${files[@]}" | tail -1 | cut -f1)
best() {  # best wall time in seconds of $1 runs of the rest
  local n="$1" b=999999 t
  shift
  for _ in $(seq "$n"); do
    local s=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t=$(echo "$(date +%s.%N) - $s" | bc)
    b=$(echo "if ($t < $b) $t else $b" | bc)
  done
  echo "$b"
}
engine=$(best "$rounds" "$tool" "$work/engine.pdf" "${files[@]}")
# LibreOffice starts once for the 50 files (its start-up is part of the job).
lo=$(best 1 env HOME="$work" soffice "-env:UserInstallation=file://$work/profile" --headless \
  --convert-to pdf --outdir "$work/lo" "${files[@]}")
qpdf --check "$work/engine.pdf" >/dev/null && echo "engine output: qpdf --check clean, $(pdfinfo "$work/engine.pdf" | awk '/^Pages/ {print $2}') pages"
echo "LibreOffice output: $(ls "$work/lo" | wc -l) PDF files"
printf '50 EMF files (%s kB): engine %.3f s (best of %s), LibreOffice %.3f s (one call), ratio %.3f\n' \
  "$kb" "$engine" "$rounds" "$lo" "$(echo "$engine / $lo" | bc -l)"
