#!/usr/bin/env bash
# The rows where the engine was behind or level with its best peer, each
# against that peer in the same run, with the rows already ahead beside them:
# interleaved pairs, both sides pinned to the same processors, the median of
# the pair ratios (bench/pair_measure.py), and every output checked with
# qpdf --check.
#
#   extract 10 pages of a large file   ExtractFilePages / mutool merge (time);
#                                      output bytes / qpdf --empty --pages
#   merge 500 real files               MergeFileList / mutool merge (time);
#                                      output bytes and objects / qpdf
#   subset of a TrueType face          one page in an embedded subset of 500
#                                      characters, whole PDF / hb-subset
#   500 A4 pages of wrapped text       the engine / mutool create
#   batch "one PDF from all files"     500 PDFs / the engine's MergeFileList
#   load + save of the large file      TPDFDocument / mutool clean
#   AES-256 encryption                 EncryptFile / mutool clean -E
#
# Inputs come from the pdf.js corpus (../shared/corpus/pdfjs, or
# $TREVALO_CORPUS_DIR/pdfjs) and are made once in $PEER_ROWS_DIR (default
# /tmp/peer-rows): the large file is qpdf --empty --pages over the first 200
# files (name order) that qpdf checks clean, five times over (about 1,300
# pages); the merge list is bench/pdfjs-merge-list.txt (the corpus files that
# qpdf, mutool, pdfunite and the engine each merge, 449 of them), taken in
# turn to 500 paths.
#
# Usage: bench/peer-rows.sh BUILD_DIR [PAIRS] [CPUS]
#   BUILD_DIR  a Release tree configured with -DTREVALO_BENCH=ON, with
#              SpeedTool DrawingTool DocIOTool BatchMergeTool fidtp built
#   PAIRS      pairs per row (default 7)
#   CPUS       processors both sides run on (default 6,7; "-" for any)
set -euo pipefail

build="${1:?usage: $0 BUILD_DIR [PAIRS] [CPUS]}"
pairs="${2:-7}"
cpus="${3:-6,7}"
here="$(cd "$(dirname "$0")" && pwd)"
corpus="${TREVALO_CORPUS_DIR:-$here/../../shared/corpus}/pdfjs"
corpus="$(cd "$corpus" && pwd)"
build="$(cd "$build" && pwd)"
work="${PEER_ROWS_DIR:-/tmp/peer-rows}"
speed="$build/bench/SpeedTool"
draw="$build/bench/DrawingTool"
docio="$build/bench/DocIOTool"
batch="$build/bench/BatchMergeTool"
tools="$build/AppData/KestrandFiles/bin/"
for t in "$speed" "$draw" "$docio" "$batch" "$tools/fidtp/fidtp"; do
  [ -x "$t" ] || { echo "no $t: ninja -C $build SpeedTool DrawingTool DocIOTool BatchMergeTool fidtp" >&2; exit 1; }
done
for t in qpdf mutool hb-subset python3; do
  command -v "$t" >/dev/null || { echo "$t is needed (scripts/setup installs it)" >&2; exit 1; }
done
font=/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf
mkdir -p "$work/out" "$work/data" "$work/peer-pages"
out="$work/out"

# The large file.
big="$work/big.pdf"
if [ ! -s "$big" ]; then
  mapfile -t clean < <(LC_ALL=C awk -F'\t' 'NR > 1 && $2 + 0 > 0 && $4 == "clean" { print $1 }' \
                         "$corpus/manifest.tsv" | LC_ALL=C sort | head -200)
  args=()
  for ((r = 0; r < 5; r++)); do
    for f in "${clean[@]}"; do args+=("$corpus/$f"); done
  done
  qpdf --empty --deterministic-id --warning-exit-0 --no-warn --pages "${args[@]}" -- "$big.tmp"
  mv "$big.tmp" "$big"
fi
range=601-610

# The merge list: 500 paths.
mapfile -t mergeable < "$here/pdfjs-merge-list.txt"
list="$work/merge-list.txt"
merge=()
: > "$list"
for ((i = 0; i < 500; i++)); do
  merge+=("$corpus/${mergeable[i % ${#mergeable[@]}]}")
  printf '%s\n' "${merge[i]}" >> "$list"
done

# 500 characters the face has: Latin, Greek and Cyrillic letters and signs.
chars="$work/chars-500.txt"
python3 - "$chars" <<'PY'
import sys
cps = list(range(0x21, 0x7F)) + list(range(0xA1, 0x180)) + \
      [c for c in range(0x391, 0x3CA) if c != 0x3A2] + list(range(0x410, 0x490))
open(sys.argv[1], "w", encoding="utf-8").write("".join(map(chr, cps[:500])))
PY
# The peer's page files of the wrapped text (the engine's own wrapping).
[ -s "$work/peer-pages/page-0500.txt" ] || "$draw" peer "$work/peer-pages" 500

export TREVALO_TOOLS_DIR="$tools" XDG_DATA_HOME="$work/data"
printf 'Large file: %s pages, %s objects, %.1f MB. Merge list: %d paths of %d files. Pinned to: %s. Pairs: %s\n' \
  "$(qpdf --show-npages "$big")" "$(qpdf --show-xref "$big" | grep -c compressed)" \
  "$(echo "$(stat -c %s "$big") / 1048576" | bc -l)" 500 "${#mergeable[@]}" "$cpus" "$pairs"
echo "Load: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 "$here/pair_measure.py" "$pairs" "$cpus" \
  "extract10::$speed extract $big $range $out/ours-extract10.pdf::mutool merge -o $out/mutool-extract10.pdf $big $range" \
  "subset500::$draw subset $out/ours-subset.pdf $chars::hb-subset --font-file=$font --text-file=$chars --output-file=$out/hb-subset.ttf" \
  "drawing500::$draw engine $out/ours-drawing.pdf 500::mutool create -O compress -o $out/mutool-drawing.pdf $(printf '%s ' "$work"/peer-pages/page-*.txt)" \
  "loadsave::$docio save $big $out/ours-loadsave.pdf::mutool clean $big $out/mutool-loadsave.pdf" \
  "batch500::$batch batch $list $out Batch::$batch engine $list $out/engine-merge500.pdf" \
  "merge500::$speed merge $out/ours-merge500.pdf ${merge[*]}::mutool merge -o $out/mutool-merge500.pdf ${merge[*]}" \
  "encrypt::$speed encrypt $big $out/ours-encrypt.pdf owner user::mutool clean -E aes-256 -O owner -U user $big $out/mutool-encrypt.pdf" \
  > "$work/results.txt"

# The size rows' peer.
qpdf --empty --warning-exit-0 --no-warn --pages "$big" "$range" -- "$out/qpdf-extract10.pdf"
qpdf --empty --warning-exit-0 --no-warn --pages "${merge[@]}" -- "$out/qpdf-merge500.pdf" || true

echo "Outputs (qpdf --check):"
bad=0
for f in ours-extract10 mutool-extract10 qpdf-extract10 ours-subset ours-drawing mutool-drawing ours-loadsave \
         mutool-loadsave Batch engine-merge500 ours-merge500 mutool-merge500 qpdf-merge500 ours-encrypt \
         mutool-encrypt; do
  pw=""; case $f in *-encrypt) pw=user ;; esac
  # qpdf answers 3 for warnings (the merged inputs' own damage, which the
  # peers' outputs carry too), 2 for errors.
  rc=0; qpdf --password="$pw" --check "$out/$f.pdf" >/dev/null 2>&1 || rc=$?
  case $rc in 0) s=clean ;; 3) s=warnings ;; *) s=ERRORS; case $f in ours-*|Batch|engine-*) bad=1 ;; esac ;; esac
  printf '  %-17s %-8s %6s pages %7s objects %11s bytes\n' "$f" "$s" \
    "$(qpdf --password="$pw" --show-npages "$out/$f.pdf" 2>/dev/null || echo '?')" \
    "$(qpdf --password="$pw" --show-xref "$out/$f.pdf" 2>/dev/null | grep -c compressed || true)" \
    "$(stat -c %s "$out/$f.pdf")"
done

size() { stat -c %s "$out/$1.pdf"; }
echo
printf '%-40s %10s %10s %7s %13s  %s\n' row ours peer ratio "pair range" goal
awk -v goal_extract10="<= 0.8" '
  { a[$1] = $2; b[$1] = $3; r[$1] = $4; lo[$1] = $5; hi[$1] = $6; st[$1] = $7 }
  function row(label, k, goal) {
    printf "%-40s %9.3fs %9.3fs %7.2f %6.2f-%-6.2f  %s%s\n", label, a[k], b[k], r[k], lo[k], hi[k], goal,
           st[k] != "ok" ? "  (" st[k] ")" : ""
  }
  END {
    row("extract 10 pages / mutool merge", "extract10", "<= 0.8")
    row("subset 500 chars, whole PDF / hb-subset", "subset500", "<= 1.0")
    row("500 pages wrapped text / mutool create", "drawing500", "<= 0.6")
    row("batch 500 PDFs / MergeFileList", "batch500", "<= 1.3")
    row("load + save large file / mutool clean", "loadsave", "<= 0.6")
    row("merge 500 files / mutool merge", "merge500", "ahead: < 1.0")
    row("EncryptFile AES-256 / mutool clean -E", "encrypt", "ahead: < 1.0")
  }' "$work/results.txt"
printf '%-40s %10s %10s %7s %13s  %s\n' "extract 10 pages bytes / qpdf" "$(size ours-extract10)" \
  "$(size qpdf-extract10)" "$(echo "scale=2; $(size ours-extract10) / $(size qpdf-extract10)" | bc)" "" "<= 1.0"
printf '%-40s %10s %10s %7s %13s  %s\n' "merge 500 files bytes / qpdf" "$(size ours-merge500)" \
  "$(size qpdf-merge500)" "$(echo "scale=2; $(size ours-merge500) / $(size qpdf-merge500)" | bc)" "" "<= 1.05"
echo "Load after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $bad
