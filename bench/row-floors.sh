#!/usr/bin/env bash
# What the two rows of the speed table that stay behind their goals cannot go
# below, each part timed beside the row's own peer in interleaved pairs (both
# pinned to the same processors, median of the pair ratios):
#
#   fontconfig start / hb-subset     a process that only finds the face of the
#                                    subset row by name (fc-match), against
#                                    hb-subset's whole run (goal of the row:
#                                    <= 1.0 for all of the engine's work)
#   md5 / MergeFileList              the MD5 of every input of the batch row
#                                    (md5sum, one processor)
#   identification / MergeFileList   the identification tool over the inputs
#   working copies / MergeFileList   every input copied into a new folder,
#                                    which is then removed
#   (the batch row's goal leaves 0.3 of MergeFileList for all of these)
#
# Usage: bench/row-floors.sh BUILD_DIR [PAIRS] [CPUS]
# Run bench/peer-rows.sh first: this reads the files it prepares.
set -euo pipefail

build="$(cd "${1:?usage: $0 BUILD_DIR [PAIRS] [CPUS]}" && pwd)"
pairs="${2:-7}"
cpus="${3:-6,7}"
here="$(cd "$(dirname "$0")" && pwd)"
work="${PEER_ROWS_DIR:-/tmp/peer-rows}"
list="$work/merge-list.txt"
chars="$work/chars-500.txt"
font=/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf
fidtp="$build/AppData/KestrandFiles/bin/fidtp/fidtp"
[ -s "$list" ] && [ -s "$chars" ] || { echo "run bench/peer-rows.sh first" >&2; exit 1; }
[ -x "$fidtp" ] && [ -x "$build/bench/BatchMergeTool" ] || { echo "ninja -C $build BatchMergeTool fidtp" >&2; exit 1; }

# The batch checksums and copies each file once, however often it is listed.
mapfile -t inputs < <(awk '!seen[$0]++' "$list")
engine="$build/bench/BatchMergeTool engine $list $work/out/floor-engine.pdf"
copies="$work/floor-copies"
python3 "$here/pair_measure.py" "$pairs" "$cpus" \
  "fontconfig::fc-match 'Liberation Sans'::hb-subset --font-file=$font --text-file=$chars --output-file=$work/out/floor-hb.ttf" \
  "md5::md5sum ${inputs[*]}::$engine" \
  "identification::$fidtp -e ${inputs[*]}::$engine" \
  "copies::bash -c 'mkdir $copies && cp -- \"\$@\" $copies/ && rm -r $copies' copies ${inputs[*]}::$engine" \
  > "$work/floors.txt"
printf '%-34s %9s %9s %7s %13s\n' part part peer ratio "pair range"
awk '{ printf "%-34s %8.3fs %8.3fs %7.2f %6.2f-%-6.2f%s\n", $1, $2, $3, $4, $5, $6, $7 != "ok" ? "  (" $7 ")" : "" }' \
  "$work/floors.txt"
awk '$1 != "fontconfig" { sum += $4 } END { printf "%-34s %36.2f  (the goal leaves 0.30)\n", "batch parts together", sum }' \
  "$work/floors.txt"
