#!/usr/bin/env bash
# Times turning 50 JPEG and 50 PNG files into one PDF with the engine (the
# application's images-to-PDF sequence, bench/ImagesToPDFTool.cpp) against
# img2pdf, on the same files in the same run, and checks both outputs with
# qpdf. The images are made by Pillow from a fixed seed.
# Usage: bench/images-to-pdf.sh BUILD_DIR [ROUNDS]   (BUILD_DIR configured with -DTREVALO_BENCH=ON)
set -euo pipefail
tool="$1/bench/ImagesToPDFTool"
rounds="${2:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work" <<'PY'
import os, random, sys
from PIL import Image, ImageDraw
d = sys.argv[1]
rnd = random.Random(20261217)
for i in range(50):
    w, h = 1600 + 8 * i, 1200
    img = Image.linear_gradient("L").resize((w, h)).convert("RGB")
    draw = ImageDraw.Draw(img)
    for _ in range(60):
        x, y = rnd.randrange(w), rnd.randrange(h)
        draw.ellipse((x, y, x + rnd.randrange(20, 300), y + rnd.randrange(20, 300)),
                     fill=(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)))
    img.save(os.path.join(d, "j%02d.jpg" % i), quality=88)
    img.resize((w // 2, h // 2)).save(os.path.join(d, "p%02d.png" % i))
PY
files=("$work"/j*.jpg "$work"/p*.png)
mb=$(du -cm "${files[@]}" | tail -1 | cut -f1)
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
engine=$(best "$tool" "$work/engine.pdf" "${files[@]}")
img2pdf=$(best img2pdf -o "$work/img2pdf.pdf" "${files[@]}")
qpdf --check "$work/engine.pdf" >/dev/null && echo "engine output: qpdf --check clean, $(pdfinfo "$work/engine.pdf" | awk '/^Pages/ {print $2}') pages"
qpdf --check "$work/img2pdf.pdf" >/dev/null && echo "img2pdf output: qpdf --check clean"
printf '100 images (%s MB): engine %.3f s, img2pdf %.3f s, ratio %.2f (best of %s)\n' \
  "$mb" "$engine" "$img2pdf" "$(echo "$engine / $img2pdf" | bc -l)" "$rounds"
