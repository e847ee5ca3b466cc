#!/usr/bin/env bash
# Starts the program at 1280x720 and 1600x1000 under a virtual X server with a
# window manager (openbox, when installed) and saves a picture of every ribbon
# tab, before and after "Convert to Image" is chosen:
#   tests/app/gui/ribbon-shots.sh [BUILD_DIR] [OUTPUT_DIR] [NAME_PREFIX]
# Each size starts twice with a private home: the first start writes the
# layouts, the second restores them. Pictures:
# OUTPUT_DIR/NAME_PREFIX-<width>x<height>-[first-]<tab>.png (the second
# start's without "first-"). Fails when a ribbon group (Start and Stop among
# them) is out of view.
set -euo pipefail
cd "$(dirname "$0")/../../.."
build="${1:-build}"
out="${2:-$PWD/$build/ribbon-shots}"
prefix="${3:-shot}"
mkdir -p "$out"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
status=0
for size in 1280x720 1600x1000; do
  rm -rf "$home"/* "$home"/.[!.]* 2>/dev/null || true
  mkdir -p "$home/Documents"
  for start in first-start second-start; do
    name="$out/$prefix-$size"
    [ "$start" = first-start ] && name="$name-first"
    HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" \
      xvfb-run -a -s "-screen 0 ${size}x24" bash -c '
        mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
        if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & wm=$!; sleep 1; fi
        "$1" "$2"; rc=$?
        if [ -n "${wm:-}" ]; then kill "$wm"; fi
        exit $rc' _ "$build/tests/ribbonshots" "$name" || status=1
  done
done
exit $status
