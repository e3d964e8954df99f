#!/usr/bin/env bash
# The real binary, headless on the flat stage: reaches the menu, logs the frame rate every 2 s, exits 0.
set -u
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$bin" -headless -flat -quitafter 5 -prefs "$dir/store/prefs.db" > "$dir/out.txt" 2>&1
rc=$?
cat "$dir/out.txt"
[ $rc -eq 0 ] || { echo "exit code $rc"; exit 1; }
lines=$(grep -c '^FPS|.* state=Menu q=[0-2]$' "$dir/out.txt")
[ "$lines" -ge 2 ] || { echo "expected 2 FPS lines in the menu, got $lines"; exit 1; }
grep -q '^ERROR' "$dir/out.txt" && { echo "errors logged"; exit 1; }
[ -f "$dir/store/prefs.db" ] || { echo "no preference store written"; exit 1; }
echo "headless menu ok"
