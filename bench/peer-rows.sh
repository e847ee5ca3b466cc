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
#   AES-256 decryption                 DecryptFile / mutool clean -D -p
#   extract 1,000 pages                ExtractFilePages / mutool merge
#   (these two on a second large file, made from the qpdf corpus)
#   100 JPEG files to one PDF          the images-to-PDF sequence / img2pdf
#
# Given OLD_BUILD (a Release tree of an earlier commit, built the same way),
# a second table times each of the engine's rows against the same command of
# that build, to show what a change gained or lost.
#
# Inputs come from the pdf.js corpus (../shared/corpus/pdfjs, or
# $TREVALO_CORPUS_DIR/pdfjs) and are made once in $PEER_ROWS_DIR (default
# /tmp/peer-rows): the large file is qpdf --empty --pages over the first 200
# files (name order) that qpdf checks clean, five times over (about 1,300
# pages); the merge list is bench/pdfjs-merge-list.txt (the corpus files that
# qpdf, mutool, pdfunite and the engine each merge, 449 of them), taken in
# turn to 500 paths.
#
# Usage: bench/peer-rows.sh BUILD_DIR [PAIRS] [CPUS] [OLD_BUILD]
#   BUILD_DIR  a Release tree configured with -DTREVALO_BENCH=ON, with
#              SpeedTool DrawingTool DocIOTool BatchMergeTool ImagesToPDFTool
#              fidtp built
#   PAIRS      pairs per row (default 7)
#   CPUS       processors both sides run on (default 6,7; "-" for any)
#   OLD_BUILD  a tree like BUILD_DIR to compare the engine's rows with
set -euo pipefail

build="${1:?usage: $0 BUILD_DIR [PAIRS] [CPUS]}"
pairs="${2:-7}"
cpus="${3:-6,7}"
old="${4:-}"
[ -z "$old" ] || old="$(cd "$old" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
corpus="${TREVALO_CORPUS_DIR:-$here/../../shared/corpus}/pdfjs"
corpus="$(cd "$corpus" && pwd)"
build="$(cd "$build" && pwd)"
work="${PEER_ROWS_DIR:-/tmp/peer-rows}"
speed="$build/bench/SpeedTool"
draw="$build/bench/DrawingTool"
docio="$build/bench/DocIOTool"
batch="$build/bench/BatchMergeTool"
images="$build/bench/ImagesToPDFTool"
tools="$build/AppData/KestrandFiles/bin/"
for b in "$build" $old; do
  for t in SpeedTool DrawingTool DocIOTool BatchMergeTool ImagesToPDFTool; do
    [ -x "$b/bench/$t" ] || { echo "no $b/bench/$t: ninja -C $b SpeedTool DrawingTool DocIOTool BatchMergeTool ImagesToPDFTool fidtp" >&2; exit 1; }
  done
done
[ -x "$tools/fidtp/fidtp" ] || { echo "no $tools/fidtp/fidtp: ninja -C $build fidtp" >&2; exit 1; }
for t in qpdf mutool hb-subset img2pdf python3; do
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
# The rows already ahead keep the file they were measured on: the qpdf
# corpus's clean files, eight times over (about 10,000 pages; the pdf.js file
# is full of link annotations that mutool merge drops, which would make the
# extraction row compare unlike outputs), and its AES-256 copy by qpdf.
qcorpus="$(cd "$corpus/../qpdf" && pwd)"
large="$work/large.pdf"
if [ ! -s "$large" ]; then
  mapfile -t qfiles < <(LC_ALL=C awk -F'\t' 'NR > 1 && $2 + 0 > 0 && $4 == "-" && $5 == "clean" { print $1 }' \
                          "$qcorpus/manifest.tsv" | LC_ALL=C sort)
  args=()
  for ((r = 0; r < 8; r++)); do
    for f in "${qfiles[@]}"; do args+=("$qcorpus/$f"); done
  done
  qpdf --empty --deterministic-id --warning-exit-0 --no-warn --pages "${args[@]}" -- "$large.tmp"
  mv "$large.tmp" "$large"
fi
enc="$work/large-aes256.pdf"
if [ ! -s "$enc" ]; then
  qpdf --warning-exit-0 --encrypt user owner 256 -- "$large" "$enc.tmp"
  mv "$enc.tmp" "$enc"
fi
# 100 JPEG files, the image bench's own.
if [ ! -s "$work/jpg/j099.jpg" ]; then
  mkdir -p "$work/jpg"
  /usr/bin/python3 "$here/make_jpegs.py" "$work/jpg" 100
fi
jpgs=("$work"/jpg/j*.jpg)

# The merge list: 500 paths.
mapfile -t mergeable < "$here/pdfjs-merge-list.txt"
list="$work/merge-list.txt"
merge=()
: > "$list"
for ((i = 0; i < 500; i++)); do
  merge+=("$corpus/${mergeable[i % ${#mergeable[@]}]}")
  printf '%s\n' "${merge[i]}" >> "$list"
done

# 500 characters the face has (its character map from 0x21 up, C1 controls
# left out): Latin, Greek and Cyrillic letters and signs, none of which needs
# a fallback face.
chars="$work/chars-500.txt"
/usr/bin/python3 - "$chars" "$font" <<'PY'
import sys
from fontTools.ttLib import TTFont
cmap = TTFont(sys.argv[2]).getBestCmap()
cps = [c for c in sorted(cmap) if c >= 0x21 and not 0x7F <= c < 0xA1][:500]
assert len(cps) == 500
open(sys.argv[1], "w", encoding="utf-8").write("".join(map(chr, cps)))
PY
# The peer's page files of the wrapped text (the engine's own wrapping).
[ -s "$work/peer-pages/page-0500.txt" ] || "$draw" peer "$work/peer-pages" 500

export TREVALO_TOOLS_DIR="$tools" XDG_DATA_HOME="$work/data"
printf 'Large file: %s pages, %s objects, %.1f MB. Merge list: %d paths of %d files. Pinned to: %s. Pairs: %s\n' \
  "$(qpdf --show-npages "$big")" "$(qpdf --show-xref "$big" | grep -c compressed)" \
  "$(echo "$(stat -c %s "$big") / 1048576" | bc -l)" 500 "${#mergeable[@]}" "$cpus" "$pairs"
echo "Load: $(cut -d' ' -f1-3 /proc/loadavg)"

# The engine's side of each row, given the tree and the output name's prefix.
ours() {  # ROW BUILD PREFIX
  local b="$2/bench" o="$out/$3"
  case $1 in
    extract10) echo "$b/SpeedTool extract $big $range $o-extract10.pdf" ;;
    subset500) echo "$b/DrawingTool subset $o-subset.pdf $chars" ;;
    drawing500) echo "$b/DrawingTool engine $o-drawing.pdf 500" ;;
    loadsave) echo "$b/DocIOTool save $big $o-loadsave.pdf" ;;
    batch500) echo "$b/BatchMergeTool batch $list $out ${3^}" ;;
    merge500) echo "$b/SpeedTool merge $o-merge500.pdf ${merge[*]}" ;;
    encrypt) echo "$b/SpeedTool encrypt $big $o-encrypt.pdf owner user" ;;
    decrypt) echo "$b/SpeedTool decrypt $enc $o-decrypt.pdf user" ;;
    extract1000) echo "$b/SpeedTool extract $large 1000-1999 $o-extract1000.pdf" ;;
    jpeg100) echo "$b/ImagesToPDFTool $o-jpeg100.pdf ${jpgs[*]}" ;;
  esac
}
rows=(extract10 subset500 drawing500 loadsave batch500 merge500 encrypt decrypt extract1000 jpeg100)

python3 "$here/pair_measure.py" "$pairs" "$cpus" \
  "extract10::$(ours extract10 "$build" ours)::mutool merge -o $out/mutool-extract10.pdf $big $range" \
  "subset500::$(ours subset500 "$build" ours)::hb-subset --font-file=$font --text-file=$chars --output-file=$out/hb-subset.ttf" \
  "drawing500::$(ours drawing500 "$build" ours)::mutool create -O compress -o $out/mutool-drawing.pdf $(printf '%s ' "$work"/peer-pages/page-*.txt)" \
  "loadsave::$(ours loadsave "$build" ours)::mutool clean $big $out/mutool-loadsave.pdf" \
  "batch500::$(ours batch500 "$build" batch)::$batch engine $list $out/engine-merge500.pdf" \
  "merge500::$(ours merge500 "$build" ours)::mutool merge -o $out/mutool-merge500.pdf ${merge[*]}" \
  "encrypt::$(ours encrypt "$build" ours)::mutool clean -E aes-256 -O owner -U user $big $out/mutool-encrypt.pdf" \
  "decrypt::$(ours decrypt "$build" ours)::mutool clean -D -p user $enc $out/mutool-decrypt.pdf" \
  "extract1000::$(ours extract1000 "$build" ours)::mutool merge -o $out/mutool-extract1000.pdf $large 1000-1999" \
  "jpeg100::$(ours jpeg100 "$build" ours)::img2pdf -o $out/img2pdf-jpeg100.pdf ${jpgs[*]}" \
  > "$work/results.txt"
if [ -n "$old" ]; then
  specs=()
  for r in "${rows[@]}"; do specs+=("$r::$(ours "$r" "$build" ours)::$(ours "$r" "$old" old)"); done
  python3 "$here/pair_measure.py" "$pairs" "$cpus" "${specs[@]}" > "$work/results-old.txt"
fi

# The size rows' peer.
qpdf --empty --warning-exit-0 --no-warn --pages "$big" "$range" -- "$out/qpdf-extract10.pdf"
qpdf --empty --warning-exit-0 --no-warn --pages "${merge[@]}" -- "$out/qpdf-merge500.pdf" || true

echo "Outputs (qpdf --check):"
bad=0
for f in ours-extract10 mutool-extract10 qpdf-extract10 ours-subset ours-drawing mutool-drawing ours-loadsave \
         mutool-loadsave Batch engine-merge500 ours-merge500 mutool-merge500 qpdf-merge500 ours-encrypt \
         mutool-encrypt ours-decrypt mutool-decrypt ours-extract1000 mutool-extract1000 ours-jpeg100 \
         img2pdf-jpeg100; do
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
    row("DecryptFile AES-256 / mutool clean -D -p", "decrypt", "ahead: < 1.0")
    row("extract 1,000 pages / mutool merge", "extract1000", "ahead: < 1.0")
    row("100 JPEGs to one PDF / img2pdf", "jpeg100", "ahead: < 1.0")
  }' "$work/results.txt"
bytes_row() {  # LABEL OURS PEER GOAL
  printf '%-40s %10s %10s %7.3f %13s  %s\n' "$1" "$(size "$2")" "$(size "$3")" \
    "$(echo "$(size "$2") / $(size "$3")" | bc -l)" "" "$4"
}
bytes_row "extract 10 pages bytes / qpdf" ours-extract10 qpdf-extract10 "<= 1.0"
bytes_row "merge 500 files bytes / qpdf" ours-merge500 qpdf-merge500 "<= 1.05"
if [ -n "$old" ]; then
  echo
  echo "This build against $old (ratio = this / old; status B- is the old build failing):"
  printf '%-14s %10s %10s %7s %13s\n' row this old ratio "pair range"
  awk '{ printf "%-14s %9.3fs %9.3fs %7.2f %6.2f-%-6.2f%s\n", $1, $2, $3, $4, $5, $6, $7 != "ok" ? "  (" $7 ")" : "" }' \
    "$work/results-old.txt"
fi
echo "Load after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $bad
