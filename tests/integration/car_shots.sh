#!/usr/bin/env bash
# The car picture jobs on the real binary, drawn offscreen: one raw 900 x 560 picture per car from
# behind at night and one painted, each car's two pictures different, a clean exit, and files that
# convert to PNG.
set -u
bin=$1
tool=$(dirname "$bin")/tools/rgb2png
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

for job in tailshot paintshot; do
    "$bin" -offscreen -res 640x360 -smoke -$job -noads -flat -out "$dir/shots" -prefs "$dir/p.db" \
        > "$dir/$job.txt" 2>&1
    rc=$?
    grep -E '^SMOKE\|' "$dir/$job.txt" | grep -v carshot | head -5
    [ $rc -eq 0 ] || fail "$job: exit code $rc"
    grep -q '^SMOKE|tailshot done' "$dir/$job.txt" || fail "$job: no clean end"
    grep -q 'ERROR' "$dir/$job.txt" && fail "$job: errors logged"
done
n=0
for f in "$dir"/shots/tail_*.rgb; do
    id=$(basename "$f" .rgb); id=${id#tail_}
    p="$dir/shots/paint_$id.rgb"
    [ "$(stat -c %s "$f")" -eq $((900 * 560 * 3)) ] || fail "tail_$id is not 900x560 RGB"
    [ -f "$p" ] || fail "no paint picture of $id"
    [ "$(stat -c %s "$p")" -eq $((900 * 560 * 3)) ] || fail "paint_$id is not 900x560 RGB"
    cmp -s "$f" "$p" && fail "$id: the painted picture is the tail picture"
    n=$((n + 1))
done
[ $n -eq 16 ] || fail "$n cars pictured, not 16"
"$tool" "$dir/shots/paint_Dakar.rgb" 900 560 > /dev/null || fail "rgb2png"
echo "car shots: $n cars from behind and painted"
