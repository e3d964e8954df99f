#!/usr/bin/env bash
# The start-up intro on the real binary, offscreen on the flat stage: a plain run shows it and sees it
# go; the smoke test, "-race" and a script go straight to the menu without it; "-introshot" leaves its
# seven raw frames and quits.
set -u
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
run() {  # name, switches...
    local name=$1
    shift
    "$bin" -offscreen -res 320x180 -flat -noads -fastclock 0.05 -prefs "$dir/$name.db" "$@" > "$dir/$name.txt" 2>&1
    echo $?
}

rc=$(run plain -quitafter 9)
grep '^INTRO|' "$dir/plain.txt"
[ "$rc" -eq 0 ] || fail "plain run: exit code $rc"
grep -q '^INTRO|shown' "$dir/plain.txt" || fail "a plain run showed no intro"
grep -q '^INTRO|gone after [67]\.[0-9]* s$' "$dir/plain.txt" || fail "the intro did not leave by itself after its six seconds"

rc=$(run smoke -smoke -menushot -shots main -out "$dir/menus")
[ "$rc" -eq 0 ] || fail "smoke menushot: exit code $rc"
printf '0.5 quit\n' > "$dir/quit.txt"
rc=$(run script -input "$dir/quit.txt")
[ "$rc" -eq 0 ] || fail "script: exit code $rc"
rc=$(run race -race 0,1,0,0,0,1 -quitafter 1)
[ "$rc" -eq 0 ] || fail "race: exit code $rc"
for name in smoke script race; do
    ! grep -q '^INTRO|' "$dir/$name.txt" || fail "the $name run showed the intro"
done

"$bin" -headless -flat -noads -introshot -out "$dir/shots" -prefs "$dir/h.db" -quitafter 20 > "$dir/h.txt" 2>&1
grep -q '^INTRO|shown' "$dir/h.txt" || fail "-introshot without a display made no intro"
"$bin" -offscreen -flat -noads -introshot -out "$dir/shots" -prefs "$dir/s.db" -fastclock 0.05 -quitafter 30 \
    > "$dir/s.txt" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "introshot: exit code $rc"
for i in 0 1 2 3 4 5 6; do
    f="$dir/shots/intro_$i.rgb"
    [ "$(stat -c %s "$f" 2>/dev/null)" = $((1280 * 720 * 3)) ] || fail "$f is not 1280 x 720 x 3 bytes"
done
grep -q '^INTRO|gone' "$dir/s.txt" && fail "-introshot ran on past its last picture"
echo "intro: ok"
