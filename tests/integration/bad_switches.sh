#!/usr/bin/env bash
# The game names what it does not understand on its command line, and runs on with the rest.
set -u
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$bin" -headless -flat -fastclock 0.05 -quitafter 3 -prefs "$dir/prefs.db" -flta stray -shotat nan \
  > "$dir/out.txt" 2>&1
rc=$?
cat "$dir/out.txt"
[ $rc -eq 0 ] || { echo "exit code $rc"; exit 1; }
for line in 'ARGS|unknown switch -flta; ignored' 'ARGS|"stray" is no switch; ignored' 'ARGS|-shotat wants a number'; do
  grep -qF "$line" "$dir/out.txt" || { echo "missing: $line"; exit 1; }
done
[ "$(grep -c 'ARGS|' "$dir/out.txt")" -eq 3 ] || { echo "expected three ARGS lines"; exit 1; }
grep -q '^FPS|.*state=Menu' "$dir/out.txt" || { echo "never reached the menu"; exit 1; }
echo "bad switches ok"
