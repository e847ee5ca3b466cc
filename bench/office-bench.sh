#!/usr/bin/env bash
# Times 20 office documents (10 DOCX, 10 ODT, a few pages of text each) to PDF
# three ways, interleaved in each round, and prints the medians:
#   shared   the 20 pdfexp runs of a batch run as the program makes them: a
#            private run folder (mode 0700) in TREVALO_OFFICE_DIR, one pdfexp
#            after the other, the first starting the office bridge and its
#            LibreOffice, the others reusing it; then the bridge's process
#            group killed and the folder removed, as the run's end does.
#   single   the same 20 pdfexp runs without a run folder: each tool starts
#            LibreOffice with a fresh profile (the way before the shared one).
#   soffice  one `soffice --headless --convert-to pdf --outdir X f1..f20` with
#            a fresh profile.
# Wall time from the first start to the last end, profile making included.
# Every output is checked to be a PDF file.
# Usage: bench/office-bench.sh BUILD_DIR [ROUNDS]   (default 3 rounds; SINGLE=0 skips "single")
set -euo pipefail
tools="$(cd "$1" && pwd)/AppData/KestrandFiles/bin/pdfexp"
rounds="${2:-3}"
single="${SINGLE:-1}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/in"
/usr/bin/python3 - "$work/src" <<'PY'
import os, random, sys
d = sys.argv[1]
rnd = random.Random(20261217)
words = "office batch document page paragraph report converter table figure summary result value".split()
for i in range(20):
    with open(os.path.join(d, "doc%02d.txt" % i), "w") as f:
        for p in range(60):
            f.write(" ".join(rnd.choice(words) for _ in range(40)) + "\n\n")
PY
soffice --headless "-env:UserInstallation=file://$work/make-profile" --convert-to docx --outdir "$work/in" \
  "$work"/src/doc0*.txt >/dev/null 2>&1
soffice --headless "-env:UserInstallation=file://$work/make-profile" --convert-to odt --outdir "$work/in" \
  "$work"/src/doc1*.txt >/dev/null 2>&1
rm -rf "$work/make-profile"
files=("$work"/in/*)
[ "${#files[@]}" -eq 20 ] || { echo "could not make the 20 documents" >&2; exit 1; }

now() { date +%s.%N; }
check() {  # every output of folder $1 a PDF file
  local n=0 f
  for f in "$1"/*.pdf; do head -c 5 "$f" | grep -q '%PDF-' && n=$((n + 1)); done
  [ "$n" -eq 20 ] || { echo "$2: $n of 20 outputs are PDF files" >&2; exit 1; }
}
run_shared() {
  local out="$work/out-shared" run
  rm -rf "$out"; mkdir -p "$out"
  local s=$(now)
  run=$(mktemp -d "${TMPDIR:-/tmp}/trevalo-office-XXXXXX")
  for f in "${files[@]}"; do
    TREVALO_OFFICE_DIR="$run" "$tools/pdfexp" "$f" "$out/$(basename "${f%.*}").pdf"
  done
  [ -f "$run/bridge.pid" ] && kill -KILL -- "-$(cat "$run/bridge.pid")" 2>/dev/null || true
  rm -rf "$run"
  echo "$(now) - $s" | bc
  check "$out" shared
}
run_single() {
  local out="$work/out-single"
  rm -rf "$out"; mkdir -p "$out"
  local s=$(now)
  for f in "${files[@]}"; do
    "$tools/pdfexp" "$f" "$out/$(basename "${f%.*}").pdf"
  done
  echo "$(now) - $s" | bc
  check "$out" single
}
run_soffice() {
  local out="$work/out-soffice"
  rm -rf "$out" "$work/profile"; mkdir -p "$out"
  local s=$(now)
  soffice --headless "-env:UserInstallation=file://$work/profile" --convert-to pdf --outdir "$out" "${files[@]}" \
    >/dev/null 2>&1
  echo "$(now) - $s" | bc
  check "$out" soffice
}
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

: >"$work/t-shared"; : >"$work/t-single"; : >"$work/t-soffice"
for r in $(seq "$rounds"); do
  run_soffice >>"$work/t-soffice"
  run_shared >>"$work/t-shared"
  [ "$single" = 0 ] || run_single >>"$work/t-single"
  printf 'round %s: soffice %.2f s, shared %.2f s%s\n' "$r" "$(tail -1 "$work/t-soffice")" \
    "$(tail -1 "$work/t-shared")" "$([ "$single" = 0 ] || printf ', single %.2f s' "$(tail -1 "$work/t-single")")"
done
soffice_m=$(median <"$work/t-soffice")
shared_m=$(median <"$work/t-shared")
printf '20 office files to PDF, median of %s: one soffice call %.2f s; batch with the shared LibreOffice %.2f s, ratio %.2f' \
  "$rounds" "$soffice_m" "$shared_m" "$(echo "$shared_m / $soffice_m" | bc -l)"
if [ "$single" != 0 ]; then
  single_m=$(median <"$work/t-single")
  printf '; one LibreOffice per file %.2f s, ratio %.2f' "$single_m" "$(echo "$single_m / $soffice_m" | bc -l)"
fi
echo
