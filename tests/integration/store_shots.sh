#!/usr/bin/env bash
# The store picture jobs on the real binary at the fast clock: the main menu in all twelve languages
# as 2160 x 1080 RGB dumps, one folder a language, that differ between languages and convert to PNG;
# the player's language and name come back afterwards; then the race probe's eight 1080 x 540 frames.
set -u
bin=$1
tool=$(dirname "$bin")/tools/rgb2png
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
langs="tr en de es fr ru it pt pl nl ko ja"

# A player who plays in Spanish under a name of their own.
"$bin" -headless -prefs "$dir/p.db" -quitafter 1 > /dev/null 2>&1
have_sqlite=0
if command -v sqlite3 > /dev/null; then
    have_sqlite=1
    sqlite3 "$dir/p.db" "INSERT OR REPLACE INTO prefs VALUES('lang', 3), ('player.name', 'ZEYNEP');" \
        || fail "cannot seed the preference store"
fi
"$bin" -offscreen -res 640x360 -smoke -storeshot -storeonly 01_main,nothing -noads -fastclock 0.05 \
    -out "$dir/shots" -prefs "$dir/p.db" > "$dir/log.txt" 2>&1
rc=$?
grep -E '^SMOKE\|' "$dir/log.txt" | head -20
[ $rc -eq 0 ] || fail "storeshot exit code $rc"
grep -q '^SMOKE|store 01_main$' "$dir/log.txt" || fail "no 01_main line"
grep -q 'no picture "nothing"' "$dir/log.txt" || fail "an unknown picture name is not said"
grep -q '^SMOKE|store done' "$dir/log.txt" || fail "no clean end"
[ "$(ls "$dir/shots" | wc -l)" -eq 12 ] || fail "not twelve language folders: $(ls "$dir/shots")"
for l in $langs; do
    f="$dir/shots/$l/01_main.rgb"
    [ -f "$f" ] || fail "no $l picture"
    [ "$(stat -c %s "$f")" -eq $((2160 * 1080 * 3)) ] || fail "$l picture is not 2160x1080 RGB"
    [ "$(ls "$dir/shots/$l")" = "01_main.rgb" ] || fail "$l holds more than the one picture"
done
cmp -s "$dir/shots/tr/01_main.rgb" "$dir/shots/en/01_main.rgb" && fail "Turkish and English pictures are the same"
cmp -s "$dir/shots/ko/01_main.rgb" "$dir/shots/ja/01_main.rgb" && fail "Korean and Japanese pictures are the same"
"$tool" "$dir/shots/ja/01_main.rgb" 2160 1080 "$dir/ja.png" > /dev/null || fail "rgb2png"

if [ $have_sqlite -eq 1 ]; then
    got=$(sqlite3 "$dir/p.db" "SELECT value FROM prefs WHERE key IN ('lang', 'player.name') ORDER BY key;" | tr '\n' ' ')
    [ "$got" = "3 ZEYNEP " ] || fail "the player's language and name are not back: $got"
fi

"$bin" -offscreen -res 640x360 -smoke -storeprobe -noads -fastclock 0.05 -out "$dir/probe" \
    -prefs "$dir/p.db" > "$dir/probe.txt" 2>&1
rc=$?
grep -E '^SMOKE\|' "$dir/probe.txt" | head -10
[ $rc -eq 0 ] || fail "storeprobe exit code $rc"
grep -q '^SMOKE|probe done' "$dir/probe.txt" || fail "no probe end"
prev=""
for n in 0 1 2 3 4 5 6 7; do
    f="$dir/probe/probe_$n.rgb"
    [ -f "$f" ] || fail "no probe frame $n"
    [ "$(stat -c %s "$f")" -eq $((1080 * 540 * 3)) ] || fail "probe frame $n is not 1080x540 RGB"
    [ -n "$prev" ] && cmp -s "$prev" "$f" && fail "probe frame $n is the same as the one before"
    prev=$f
done
[ -f "$dir/probe/probe_8.rgb" ] && fail "more than eight probe frames"
echo "store shots: twelve languages and eight probe frames written"
