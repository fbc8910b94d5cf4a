#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the explorer as a desktop sees it: the
# launcher entry passes desktop-file-validate, names a program and an icon that were installed,
# and the program finds the control's library from its installed place.
set -euo pipefail
build="$1"
command -v desktop-file-validate > /dev/null || { echo "SKIP: desktop-file-validate is not installed"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" > /dev/null
entry="$prefix/share/applications/playerexplorer.desktop"
[[ -f "$entry" ]] || fail "no launcher entry installed"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"

value() { sed -n "s/^$1=//p" "$entry"; }
# The launcher shows the application's title.
[[ "$(value Name)" == "ZA3 Vededaz Aduvudiz" ]] || fail "the entry's name is $(value Name)"
program="$(value Exec | cut -d' ' -f1)"
[[ -x "$prefix/bin/$program" ]] || fail "Exec names $program, which is not installed"
icon="$prefix/share/icons/hicolor/scalable/apps/$(value Icon).svg"
[[ -f "$icon" ]] || fail "Icon names $(value Icon), which is not installed"
python3 -c 'import sys, xml.etree.ElementTree as t; r = t.parse(sys.argv[1]).getroot(); sys.exit(0 if r.tag.endswith("svg") else 1)' "$icon" \
  || fail "the icon is no SVG picture"

library="$(ldd "$prefix/bin/$program" | awk '/libplyrlink\.so/ {print $3}')"
[[ "$(realpath "$library")" == "$(realpath "$prefix")"/* ]] \
  || fail "the installed program takes the control from $library, not from its prefix"
echo "ok: $entry valid, program and icon installed"
