#!/usr/bin/env bash
# The batch "one PDF from all files" over 1,000 PDFs against the engine's own
# MergeFileList over the same list, in the same run (every round runs both
# once, so a busy machine slows them alike): medians, peak memory and the
# ratio ours/engine.
#
# What is timed for the batch (BatchMergeTool batch, whole process): adding
# the 1,000 paths to a file list (each file identified by the identification
# tool, checksummed and probed for encryption, as the window adds it) and the
# run itself, with input PDFs taken as they are ("Ignore Input PDF Files"):
# every row checked, copied into the temporary-files folder and identified,
# then one merge into the output folder. The engine's row (BatchMergeTool
# engine) is AddToFileList of the same paths and MergeFileList. Both outputs
# are checked with qpdf --check and their page counts compared. Each job
# starts once the files the one before it wrote are written back.
#
# Usage: bench/batch-merge-bench.sh BUILD_DIR [ROUNDS] [COUNT]
#   BUILD_DIR  a Release tree configured with -DTREVALO_BENCH=ON (BatchMergeTool
#              and the tools, fidtp among them, are built there)
#   ROUNDS     timed rounds (default 5)
#   COUNT      paths in the list (default 1000)
# The list holds the corpus PDFs that qpdf checks clean (not encrypted), in
# name order, repeated until it has 1,000 paths. Work files go to
# $BATCH_BENCH_DIR (default /tmp/batch-merge-bench), which is also the data
# folder of the batch (its temporary-files folder is there).
set -euo pipefail

build="${1:?usage: $0 BUILD_DIR [ROUNDS] [COUNT]}"
rounds="${2:-5}"
count="${3:-1000}"
here="$(cd "$(dirname "$0")" && pwd)"
corpus="${TREVALO_CORPUS_DIR:-$here/../../shared/corpus}/qpdf"
corpus="$(cd "$corpus" && pwd)"
build="$(cd "$build" && pwd)"
tool="$build/bench/BatchMergeTool"
tools="$build/AppData/KestrandFiles/bin/"
work="${BATCH_BENCH_DIR:-/tmp/batch-merge-bench}"
[ -x "$tool" ] || { echo "no $tool: ninja -C $build BatchMergeTool fidtp" >&2; exit 1; }
[ -x "$tools/fidtp/fidtp" ] || { echo "no $tools/fidtp/fidtp: ninja -C $build fidtp" >&2; exit 1; }
for t in qpdf python3; do
  command -v "$t" >/dev/null || { echo "$t is needed" >&2; exit 1; }
done
mkdir -p "$work/out" "$work/data"
out="$work/out"

mapfile -t files < <(LC_ALL=C awk -F'\t' 'NR > 1 && $2 + 0 > 0 && $4 == "-" && $5 == "clean" { print $1 }' \
                       "$corpus/manifest.tsv" | LC_ALL=C sort)
list="$work/list.txt"
: > "$list"
for ((i = 0; i < count; i++)); do
  printf '%s/%s\n' "$corpus" "${files[i % ${#files[@]}]}" >> "$list"
done
printf 'List: %d paths from %d corpus files (qpdf-clean, not encrypted)\n' "$count" "${#files[@]}"

# The batch finds its tools and its data folder through the environment.
export TREVALO_TOOLS_DIR="$tools"
export XDG_DATA_HOME="$work/data"
times="$work/times.txt"
: > "$times"
DOCIO_SYNC=1 python3 "$here/docio_measure.py" "$rounds" \
  "ours-batch=$tool batch $list $out Batch $times" \
  "engine-merge=$tool engine $list $out/engine.pdf $times" \
  > "$work/results.txt"
# The rows of one more run, outside the timing, for comparing builds.
"$tool" batch "$list" "$out" Batch "" "$work/rows.tsv" > /dev/null || true

echo "Outputs:"
for f in Batch engine; do
  if qpdf --check "$out/$f.pdf" >/dev/null 2>&1; then s="clean"; else s="PROBLEMS"; fi
  printf '  %-10s qpdf --check %s, %s pages\n' "$f.pdf" "$s" "$(qpdf --show-npages "$out/$f.pdf" 2>/dev/null || echo '?')"
done
echo "  rows of the batch: $work/rows.tsv"

echo
echo "Whole processes (wall time, peak memory):"
printf '%-34s %9s %9s %7s %9s %9s  %s\n' row "ours s" "peer s" ratio "ours MB" "peer MB" goal
awk '
  { t[$1] = $2; m[$1] = $4; st[$1] = $5 }
  END {
    a = "ours-batch"; b = "engine-merge"
    printf "%-34s %9.3f %9.3f %7.2f %9.1f %9.1f  %s%s\n", "batch (add + run)/MergeFileList", t[a], t[b], t[a] / t[b],
           m[a], m[b], "<= 3", (st[a] != "ok" || st[b] != "ok") ? "  (" st[a] "/" st[b] ")" : ""
  }' "$work/results.txt"
echo
echo "Inside the processes (medians of the same rounds):"
printf '%-34s %9s %9s %7s\n' row "ours s" "engine s" ratio
awk '
  { v[$1] = v[$1] " " $2 }
  function median(list,    n, a, i, j, x) {
    n = split(list, a, " ")
    for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  END {
    e = median(v["engine"])
    printf "%-34s %9.3f %9.3f %7.2f\n", "batch add + run/MergeFileList", median(v["batch"]), e, median(v["batch"]) / e
    printf "%-34s %9.3f %9.3f %7.2f\n", "  adding the files to the list", median(v["batch-add"]), e, median(v["batch-add"]) / e
    printf "%-34s %9.3f %9.3f %7.2f\n", "  the run (rows and merge)", median(v["batch-run"]), e, median(v["batch-run"]) / e
  }' "$times"
