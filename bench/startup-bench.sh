#!/usr/bin/env bash
# What a short engine run costs before its work: a blank engine made and
# freed, and MergeFileList of 10 small corpus files against mutool merge of the
# same files, timed in one run (medians, bench/docio_measure.py). Then what
# the blank engine and the merge open (strace): the shared libraries loaded
# and any other file, flagging OpenSSL, its configuration and libxml2, which
# neither job needs.
#
# Usage: bench/startup-bench.sh BUILD_DIR [ROUNDS]
#   BUILD_DIR  a Release tree configured with -DTREVALO_BENCH=ON (SpeedTool built)
#   ROUNDS     timed rounds per job (default 21)
set -euo pipefail

build="${1:?usage: $0 BUILD_DIR [ROUNDS]}"
rounds="${2:-21}"
here="$(cd "$(dirname "$0")" && pwd)"
corpus="${TREVALO_CORPUS_DIR:-$here/../../shared/corpus}/qpdf"
corpus="$(cd "$corpus" && pwd)"
tool="$(cd "$build" && pwd)/bench/SpeedTool"
work="${STARTUP_BENCH_DIR:-/tmp/startup-bench}"
[ -x "$tool" ] || { echo "no $tool: ninja -C $build SpeedTool" >&2; exit 1; }
for t in mutool python3 strace; do
  command -v "$t" >/dev/null || { echo "$t is needed" >&2; exit 1; }
done
mkdir -p "$work"

mapfile -t files < <(LC_ALL=C awk -F'\t' 'NR > 1 && $2 + 0 > 0 && $4 == "-" && $5 == "clean" { print $1 }' \
                       "$corpus/manifest.tsv" | LC_ALL=C sort)
small=()
for f in "${files[@]:0:10}"; do small+=("$corpus/$f"); done

python3 "$here/docio_measure.py" "$rounds" \
  "ours-blank=$tool blank" \
  "ours-merge10=$tool merge $work/ours-merge10.pdf ${small[*]}" \
  "mutool-merge10=mutool merge -o $work/mutool-merge10.pdf ${small[*]}" \
  > "$work/results.txt"

printf '%-24s %9s %9s %7s\n' row "ours s" "peer s" ratio
awk '
  { t[$1] = $2; st[$1] = $5 }
  END {
    printf "%-24s %9.4f %9s %7s\n", "blank engine", t["ours-blank"], "-", "-"
    printf "%-24s %9.4f %9.4f %7.2f  <= 1.0%s\n", "merge 10 small/mutool", t["ours-merge10"], t["mutool-merge10"],
           t["ours-merge10"] / t["mutool-merge10"],
           (st["ours-merge10"] != "ok" || st["mutool-merge10"] != "ok") ? "  (" st["ours-merge10"] "/" st["mutool-merge10"] ")" : ""
  }' "$work/results.txt"

echo
for job in blank merge; do
  if [ "$job" = blank ]; then args=(blank); else args=(merge "$work/ours-merge10.pdf" "${small[@]}"); fi
  strace -f -qq -e trace=openat -o "$work/$job.strace" "$tool" "${args[@]}" >/dev/null
  opened="$(grep -v ENOENT "$work/$job.strace" | sed -n 's/.*openat([^"]*"\([^"]*\)".*/\1/p')"
  libs="$(grep -c '\.so' <<<"$opened" || true)"
  others="$(grep -v '\.so' <<<"$opened" | grep -v -F -e "$corpus/" -e "$work" | tr '\n' ' ')"
  unneeded="$(grep -E 'libcrypto|libssl|openssl\.cnf|libxml2|libicu' <<<"$opened" | tr '\n' ' ' || true)"
  printf '%-6s %2d shared libraries; other files: %s\n' "$job" "$libs" "${others:-none}"
  [ -z "$unneeded" ] || printf '       NOT NEEDED: %s\n' "$unneeded"
done
