#!/usr/bin/env bash
# Times the engine's LoadFromFile over every corpus file: the ten slowest
# loads, then the summary and the files over the limit (2 s by default).
# Usage: bench/engine-load-times.sh BUILD_DIR [LIMIT_SECONDS]
#        (BUILD_DIR configured with -DTREVALO_BENCH=ON; add -DTREVALO_SANITIZE=ON
#        to measure under AddressSanitizer and UndefinedBehaviorSanitizer)
set -uo pipefail
corpus="$(cd "$(dirname "$0")/../../shared/corpus/qpdf" && pwd)"
out="$(mktemp)"
"$1/bench/EngineLoadTool" "$corpus" "${2:-2}" > "$out"
rc=$?
grep -P '^[0-9.]+\t' "$out" | sort -n | tail -n 10
grep -vP '^[0-9.]+\t' "$out"
rm -f "$out"
exit $rc
