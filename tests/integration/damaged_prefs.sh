#!/usr/bin/env bash
# A damaged preference file is moved aside, a fresh store replaces it, and the game runs on.
set -u
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

head -c 8192 /dev/urandom > "$dir/prefs.db"
"$bin" -headless -flat -fastclock 0.05 -quitafter 3 -prefs "$dir/prefs.db" > "$dir/out.txt" 2>&1
rc=$?
cat "$dir/out.txt"
[ $rc -eq 0 ] || { echo "exit code $rc"; exit 1; }
ls "$dir"/prefs.db.damaged-* > /dev/null 2>&1 || { echo "damaged file not kept aside"; exit 1; }
[ "$(grep -c 'PREFS|' "$dir/out.txt")" -eq 1 ] || { echo "expected one PREFS line"; exit 1; }
grep -q '^FPS|.*state=Menu' "$dir/out.txt" || { echo "never reached the menu"; exit 1; }

# The fresh store holds the settings of this run: a second run finds it healthy.
"$bin" -headless -flat -fastclock 0.05 -quitafter 1 -prefs "$dir/prefs.db" > "$dir/out2.txt" 2>&1 || exit 1
grep -q 'PREFS|' "$dir/out2.txt" && { echo "the fresh store was damaged again"; cat "$dir/out2.txt"; exit 1; }
echo "damaged prefs ok"
