#!/usr/bin/env bash
# Starts the desktop program under a virtual X server and saves a picture of its
# main window: tests/app/gui/screenshot.sh [BUILD_DIR] [OUTPUT_PNG]
# The program runs with a private home, so no user settings are read or written.
# It starts twice: the first start writes the layouts, the second restores them,
# and the picture is the second start's window.
set -euo pipefail
cd "$(dirname "$0")/../../.."
build="${1:-build}"
output="${2:-$PWD/$build/trevconv-screenshot.png}"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/Documents"
for start in first second; do
  rm -f "$output"
  HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    xvfb-run -a -s "-screen 0 1280x800x24" "$build/trevconv" --screenshot "$output"
  test -s "$output"
done
test -s "$home/data/Trevalo/AppData/prstrstn.cfg"
echo "$output"
