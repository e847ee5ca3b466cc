#!/usr/bin/env bash
# Installs the build tree BUILD into a scratch DESTDIR and checks that the
# program, its tools, the desktop entry and the icon are where a desktop looks
# for them, and that the installed program finds its tools.
#   check-install.sh BUILD
set -euo pipefail
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
fail() { echo "install check: $*" >&2; exit 1; }

DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
root="$dest/usr"

[ -L "$root/bin/trevconv" ] || fail "bin/trevconv is not a link"
[ "$(readlink "$root/bin/trevconv")" = "../libexec/trevalo/trevconv" ] || fail "bin/trevconv points elsewhere"
[ -x "$root/libexec/trevalo/trevconv" ] || fail "the program is missing"
for tool in fidtp/fidtp xmlexp/xmlexp pdfexp/pdfexp pdfexp/imgexp pdfexp/htmexp; do
  [ -x "$root/libexec/trevalo/AppData/KestrandFiles/bin/$tool" ] || fail "tool $tool is missing"
done

desktop="$root/share/applications/trevalo.desktop"
[ -f "$desktop" ] || fail "no desktop entry"
grep -qx 'Type=Application' "$desktop" || fail "the desktop entry is not an application"
grep -qx 'Exec=trevconv' "$desktop" || fail "the desktop entry does not start trevconv"
grep -qx 'Icon=trevalo' "$desktop" || fail "the desktop entry names another icon"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
fi
icon="$root/share/icons/hicolor/scalable/apps/trevalo.svg"
[ -f "$icon" ] || fail "no icon"
grep -q '<svg' "$icon" || fail "the icon is not an SVG picture"

# Nothing of the tests is installed.
if find "$dest" -name 'tooldouble*' -o -name 'test_*' | grep -q .; then
  fail "test programs were installed"
fi

# The installed tools run from where they are.
sample="$dest/sample.txt"
printf 'plain text\n' >"$sample"
out=$("$root/libexec/trevalo/AppData/KestrandFiles/bin/fidtp/fidtp" -e "$sample") || fail "fidtp does not run"
case "$out" in "File : $sample - ID : "*) ;; *) fail "fidtp printed: $out" ;; esac
echo "install check: ok"
