#!/usr/bin/env bash
# The smoke test's menu pictures on the real binary, offscreen on the flat stage: a raw dump of each
# screen asked for by -shots, of the size the log names, that rgb2png turns into a PNG; a name that
# is no screen is said and left out. Headless, nothing is drawn: no files, still exit 0.
set -u
bin=$1
tools=$(dirname "$bin")/tools
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$bin" -offscreen -res 480x270 -flat -noads -smoke -menushot -shots pause,result,nosuch,loading -out "$dir/shots" \
    -prefs "$dir/a.db" > "$dir/a.txt" 2>&1
rc=$?
grep '^SMOKE|\|SMOKE|menushot' "$dir/a.txt"
[ $rc -eq 0 ] || fail "menushot: exit code $rc"
grep -q 'SMOKE|menushot: no screen "nosuch"; left out' "$dir/a.txt" || fail "the unknown name was not said"
for s in pause result loading; do
    f="$dir/shots/menu_$s.rgb"
    grep -q "^SMOKE|menushot $s 480x270 $f$" "$dir/a.txt" || fail "no line for $s"
    [ "$(stat -c %s "$f")" -eq $((480 * 270 * 3)) ] || fail "$f is not 480 x 270 x 3 bytes"
    "$tools/rgb2png" "$f" 480 270 "$dir/$s.png" > /dev/null || fail "rgb2png $s"
    [ "$(head -c 4 "$dir/$s.png" | tail -c 3)" = "PNG" ] || fail "no PNG for $s"
done
[ "$(ls "$dir/shots" | wc -l)" -eq 3 ] || fail "pictures beyond the three asked for"
grep -q '^SMOKE|menushot done errors=0$' "$dir/a.txt" || fail "no clean end"

"$bin" -headless -flat -noads -smoke -menushot -shots pause -out "$dir/none" -prefs "$dir/b.db" > "$dir/b.txt" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "headless menushot: exit code $rc"
[ -e "$dir/none/menu_pause.rgb" ] && fail "a picture without drawing"
grep -q 'SMOKE|no picture for' "$dir/b.txt" || fail "headless: no line saying why there is no picture"
echo "menushot ok"
