#!/usr/bin/env bash
# Images to one PDF against img2pdf, in one run:
#  1. 100 JPEG files: best wall time of the engine (the application's
#     images-to-PDF sequence, bench/ImagesToPDFTool.cpp) and of img2pdf,
#     taken in alternation, and their ratio;
#  2. about 300 MB of noisy PNG files: peak resident memory (wait4's maxrss
#     through docio_measure.py) and time of both.
# Both outputs of each job pass qpdf --check, and pdfimages -list gives the
# same images (sizes, colour, components, bits, filter) for both.
# The images are made by Pillow and numpy from fixed seeds.
# Usage: bench/images-bench.sh BUILD_DIR [ROUNDS] [PNG_MB]
#        (BUILD_DIR configured with -DTREVALO_BENCH=ON)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tool="$(cd "$1" && pwd)/bench/ImagesToPDFTool"
rounds="${2:-7}"
png_mb="${3:-300}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/jpg" "$work/png"
/usr/bin/python3 "$here/make_jpegs.py" "$work/jpg" 100
/usr/bin/python3 - "$work" "$png_mb" <<'PY'
import os, sys
import numpy as np
from PIL import Image
d, png_mb = sys.argv[1], int(sys.argv[2])
# PNG files of a gradient under noise: they stay large once compressed.
gen = np.random.default_rng(20261217)
total, i = 0, 0
while total < png_mb * 1000 * 1000:
    w, h = 2000 + 16 * (i % 8), 1500
    ramp = np.linspace(0, 191, w, dtype=np.float32)[None, :, None]
    base = np.broadcast_to(ramp, (h, w, 3))
    noise = gen.integers(0, 64, size=(h, w, 3), dtype=np.uint8)
    px = (base + noise).astype(np.uint8)
    path = os.path.join(d, "png", "p%03d.png" % i)
    Image.fromarray(px, "RGB").save(path, compress_level=6)
    total += os.path.getsize(path)
    i += 1
PY
jpgs=("$work"/jpg/*.jpg)
pngs=("$work"/png/*.png)
jpg_mb=$(du -cm "${jpgs[@]}" | tail -1 | cut -f1)
png_total=$(du -cm "${pngs[@]}" | tail -1 | cut -f1)

check() {  # NAME PDF: qpdf --check and the image list without object numbers
  qpdf --check "$2" >/dev/null || { echo "$1: qpdf --check FAILED"; return 1; }
  pdfimages -list "$2" | awk 'NR > 2 {print $1, $3, $4, $5, $6, $7, $8, $9}' >"$2.list"
}
same_images() {  # A.pdf B.pdf LABEL
  if cmp -s "$1.list" "$2.list"; then
    echo "$3: qpdf --check clean for both; pdfimages -list the same ($(wc -l <"$1.list") images)"
  else
    echo "$3: image lists DIFFER"
    diff "$1.list" "$2.list" | head -5
  fi
}

# Times the engine and img2pdf over FILE... in ROUNDS alternating rounds into
# $work/e-TAG.pdf and $work/i-TAG.pdf, checks both, and sets e_med e_min e_mb
# e_st and i_med i_min i_mb i_st (median and best seconds, peak MB, status).
compare() {  # ROUNDS TAG LABEL FILE...
  local rounds="$1" tag="$2" label="$3" measure
  shift 3
  measure=$(/usr/bin/python3 "$here/docio_measure.py" "$rounds" \
    "engine=$tool $work/e-$tag.pdf $*" \
    "img2pdf=img2pdf -o $work/i-$tag.pdf $*")
  check engine "$work/e-$tag.pdf"
  check img2pdf "$work/i-$tag.pdf"
  same_images "$work/e-$tag.pdf" "$work/i-$tag.pdf" "$label"
  read -r _ e_med e_min e_mb e_st <<<"$(grep '^engine ' <<<"$measure")"
  read -r _ i_med i_min i_mb i_st <<<"$(grep '^img2pdf ' <<<"$measure")"
}

# 1. 100 JPEG files, timed in alternation.
compare "$rounds" jpg "100 JPEGs" "${jpgs[@]}"
printf '100 JPEGs (%s MB): engine %.3f s (median %.3f, %.0f MB), img2pdf %.3f s (median %.3f, %.0f MB), ratio %.2f of the best, %.2f of the medians (%s rounds) [%s/%s]\n' \
  "$jpg_mb" "$e_min" "$e_med" "$e_mb" "$i_min" "$i_med" "$i_mb" "$(echo "$e_min / $i_min" | bc -l)" \
  "$(echo "$e_med / $i_med" | bc -l)" "$rounds" "$e_st" "$i_st"

# 2. About 300 MB of PNG files: peak memory.
compare 3 png "${#pngs[@]} PNGs" "${pngs[@]}"
printf '%s PNGs (%s MB): engine peak %.0f MB, %.2f s; img2pdf peak %.0f MB, %.2f s; memory ratio %.2f [%s/%s]\n' \
  "${#pngs[@]}" "$png_total" "$e_mb" "$e_min" "$i_mb" "$i_min" "$(echo "$e_mb / $i_mb" | bc -l)" "$e_st" "$i_st"
