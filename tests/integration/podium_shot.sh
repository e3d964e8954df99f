#!/usr/bin/env bash
# The ceremony's picture job on the real binary, drawn offscreen at the fast clock: seven raw frames of
# the screen's size, all different (the cars drive in, the camera sweeps), that convert to PNG, and a
# clean exit.
set -u
bin=$1
tool=$(dirname "$bin")/tools/rgb2png
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$bin" -offscreen -res 1280x720 -smoke -podiumshot -noads -fastclock 0.1 -stage 0 -out "$dir/shots" \
    -prefs "$dir/p.db" > "$dir/log.txt" 2>&1
rc=$?
grep -E '^(SMOKE|PODIUM)\|' "$dir/log.txt" | head -20
[ $rc -eq 0 ] || fail "exit code $rc"
grep -q '^PODIUM|arena built' "$dir/log.txt" || fail "no arena"
grep -q '^SMOKE|podiumshot done' "$dir/log.txt" || fail "no clean end"
prev=""
for t in 1.5 3 4.5 6 7.5 10 14; do
    f="$dir/shots/podium_$t.rgb"
    [ -f "$f" ] || fail "no frame at $t s"
    [ "$(stat -c %s "$f")" -eq $((1280 * 720 * 3)) ] || fail "frame at $t s is not 1280x720 RGB"
    [ -n "$prev" ] && cmp -s "$prev" "$f" && fail "frame at $t s is the same as the one before"
    prev=$f
done
"$tool" "$dir/shots/podium_14.rgb" 1280 720 > /dev/null || fail "rgb2png"
echo "podium shot: all frames written"
