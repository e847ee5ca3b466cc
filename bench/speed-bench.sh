#!/usr/bin/env bash
# The jobs where the engine used to lose, each timed against its peer in the
# same run (every round runs every job once, so a busy machine slows them
# alike), with medians, peak memory and the ratio ours/peer per row:
#   - pages 1000-2500 of a large file: ExtractFilePages / mutool merge
#   - AES-256 EncryptFile / mutool clean -E aes-256
#   - DecryptFile / mutool clean -D -p (of one AES-256 file that qpdf wrote)
#   - the application's decrypt tool / DecryptFile (and its memory / mutool's)
#   - MergeFileList of 10 small corpus files / mutool merge
# Our outputs are checked with qpdf --check.
#
# Usage: bench/speed-bench.sh BUILD_DIR [ROUNDS] [REPEAT]
#   BUILD_DIR  a Release tree configured with -DTREVALO_BENCH=ON (SpeedTool and
#              AppDecryptTool are built there)
#   ROUNDS     timed rounds per job (default 7)
#   REPEAT     how many times the corpus list is merged into the large file
#              (default 8: 10,208 pages, about 15 MB)
# The large file is made by qpdf from the corpus files that qpdf checks clean,
# in name order, REPEAT times over, and kept in $SPEED_BENCH_DIR (default
# /tmp/speed-bench).
set -euo pipefail

build="${1:?usage: $0 BUILD_DIR [ROUNDS] [REPEAT]}"
rounds="${2:-7}"
repeat="${3:-8}"
here="$(cd "$(dirname "$0")" && pwd)"
corpus="${TREVALO_CORPUS_DIR:-$here/../../shared/corpus}/qpdf"
corpus="$(cd "$corpus" && pwd)"
tool="$(cd "$build" && pwd)/bench/SpeedTool"
app="$(cd "$build" && pwd)/bench/AppDecryptTool"
work="${SPEED_BENCH_DIR:-/tmp/speed-bench}"
for t in "$tool" "$app"; do
  [ -x "$t" ] || { echo "no $t: ninja -C $build SpeedTool AppDecryptTool" >&2; exit 1; }
done
for t in qpdf mutool python3; do
  command -v "$t" >/dev/null || { echo "$t is needed" >&2; exit 1; }
done
mkdir -p "$work/out"
out="$work/out"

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
enc="$work/large-$repeat-aes256.pdf"
[ -s "$enc" ] || qpdf --warning-exit-0 --encrypt user owner 256 -- "$big" "$enc"
small=()
for f in "${files[@]:0:10}"; do small+=("$corpus/$f"); done
printf 'Large file: %d pages, %.1f MB; encrypted copy by qpdf (AES-256, R6)\n' \
  "$(qpdf --show-npages "$big")" "$(echo "$(stat -c %s "$big") / 1048576" | bc -l)"

DOCIO_SYNC=1 python3 "$here/docio_measure.py" "$rounds" \
  "ours-extract=$tool extract $big 1000-2500 $out/ours-extract.pdf" \
  "mutool-extract=mutool merge -o $out/mutool-extract.pdf $big 1000-2500" \
  "ours-encrypt=$tool encrypt $big $out/ours-encrypt.pdf owner user" \
  "mutool-encrypt=mutool clean -E aes-256 -O owner -U user $big $out/mutool-encrypt.pdf" \
  "ours-decrypt=$tool decrypt $enc $out/ours-decrypt.pdf user" \
  "mutool-decrypt=mutool clean -D -p user $enc $out/mutool-decrypt.pdf" \
  "ours-appdecrypt=$app $enc $out/ours-appdecrypt.pdf user" \
  > "$work/results.txt"
# Every save of ours ends by flushing its file to disk (the peers' do not):
# each job starts once the files the job before it wrote are written back, so
# that it waits for its own file only. The small merge, which lasts
# milliseconds, gets rounds of its own.
sync
DOCIO_SYNC=1 python3 "$here/docio_measure.py" "$((rounds * 3))" \
  "ours-merge10=$tool merge $out/ours-merge10.pdf ${small[*]}" \
  "mutool-merge10=mutool merge -o $out/mutool-merge10.pdf ${small[*]}" \
  >> "$work/results.txt"

echo "Outputs:"
for f in ours-extract ours-encrypt ours-decrypt ours-appdecrypt ours-merge10; do
  pw=""; [ "$f" = ours-encrypt ] && pw=user
  if qpdf --password="$pw" --check "$out/$f.pdf" >/dev/null 2>&1; then s="clean"; else s="PROBLEMS"; fi
  printf '  %-16s qpdf --check %s, %s pages, %s objects\n' "$f" "$s" \
    "$(qpdf --password="$pw" --show-npages "$out/$f.pdf" 2>/dev/null || echo '?')" \
    "$(qpdf --password="$pw" --show-xref "$out/$f.pdf" 2>/dev/null | grep -c 'uncompressed\|compressed' || true)"
done
printf '  %-16s %s objects\n' mutool-extract \
  "$(qpdf --show-xref "$out/mutool-extract.pdf" 2>/dev/null | grep -c 'uncompressed\|compressed' || true)"

echo
printf '%-26s %9s %9s %7s %9s %9s  %s\n' row "ours s" "peer s" ratio "ours MB" "peer MB" goal
awk '
  { t[$1] = $2; m[$1] = $4; st[$1] = $5 }
  function row(label, a, b, goal) {
    printf "%-26s %9.3f %9.3f %7.2f %9.1f %9.1f  %s%s\n", label, t[a], t[b], t[a] / t[b], m[a], m[b], goal,
           (st[a] != "ok" || st[b] != "ok") ? "  (" st[a] "/" st[b] ")" : ""
  }
  END {
    row("extract 1000-2500/mutool", "ours-extract", "mutool-extract", "<= 1.0")
    row("EncryptFile/mutool", "ours-encrypt", "mutool-encrypt", "<= 0.8")
    row("DecryptFile/mutool", "ours-decrypt", "mutool-decrypt", "<= 0.8")
    row("app decrypt/DecryptFile", "ours-appdecrypt", "ours-decrypt", "<= 1.2")
    row("app decrypt/mutool", "ours-appdecrypt", "mutool-decrypt", "memory <= mutool")
    row("merge 10 small/mutool", "ours-merge10", "mutool-merge10", "<= 1.0")
  }' "$work/results.txt"
