#!/usr/bin/env bash
# The real binary driven by an "-input" script: offscreen in a race on the flat stage, the ads question
# answered and the HUD's camera button pressed by their labels, the pause button tapped by its design coordinates, the back key resuming,
# a bad line skipped with its number, two pictures and a quit (exit 0); headless, a label that is not on
# screen (exit 4); and a script that does not exist (exit 5).
set -u
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cat > "$dir/race.txt" <<SCRIPT
# the HUD of a race (a fresh profile's ads question waits for the menu): camera by label twice,
# pause by place, the back key resumes
0.5 press KAM
1 press KAM
1.5 tap 914 50
2.5 shot $dir/paused.png
3.5 key Escape
3.6 jump twice
4.5 shot $dir/race.png
5 quit
SCRIPT
"$bin" -offscreen -res 640x360 -flat -fastclock 0.033 -quitafter 60 -prefs "$dir/a.db" \
    -race 0,1,0,0,0,1 -input "$dir/race.txt" > "$dir/a.txt" 2>&1
rc=$?
grep -E '^(WARN |ERROR )?INPUT\||^FPS|^SHOT' "$dir/a.txt"
[ $rc -eq 0 ] || fail "race script: exit code $rc"
grep -q '^ERROR' "$dir/a.txt" && fail "race script: errors logged"
[ "$(grep -c '^INPUT|t=' "$dir/a.txt")" -eq 7 ] || fail "expected seven INPUT| action lines"
grep -q '^INPUT|t=0\.[0-9]* line=3 press "KAM" node=Camera at=' "$dir/a.txt" || fail "no first press of KAM"
grep -q '^ADS|consent asked once the game allows it' "$dir/a.txt" || fail "the ads question did not wait for the race"
grep -q '^INPUT|t=1\.[0-9]* line=4 press "KAM" node=Camera at=' "$dir/a.txt" || fail "no press of KAM"
grep -q '^INPUT|t=1\.[0-9]* line=5 tap x=914 y=50 at=305,17$' "$dir/a.txt" || fail "tap not at 305,17 of 640x360"
grep -q '^INPUT|t=3\.[0-9]* line=7 key Escape$' "$dir/a.txt" || fail "no key line"
grep -q '^INPUT|t=5\.[0-9]* line=10 quit$' "$dir/a.txt" || fail "no quit line"
grep -q "^WARN INPUT|$dir/race.txt:8: unknown action \"jump\"" "$dir/a.txt" || fail "bad line 8 not named"
# The tap paused the race (the FPS line at 2 s) and the back key resumed it (the one at 4 s).
grep -q '^FPS|.* state=Paused ' "$dir/a.txt" || fail "the pause button did not pause"
[ "$(grep '^FPS|' "$dir/a.txt" | tail -1 | grep -c ' state=Race ')" -eq 1 ] || fail "the back key did not resume"
for shot in paused race; do
    [ "$(head -c 4 "$dir/$shot.png" | tail -c 3)" = "PNG" ] || fail "no picture $shot.png"
done

printf '0.5 press NICHTS DA\n1 quit\n' > "$dir/missing.txt"
"$bin" -headless -flat -fastclock 0.0166 -quitafter 30 -prefs "$dir/b.db" -input "$dir/missing.txt" \
    > "$dir/b.txt" 2>&1
rc=$?
grep 'INPUT|' "$dir/b.txt"
[ $rc -eq 4 ] || fail "a label not on screen: exit code $rc, not 4"
grep -q "^ERROR INPUT|$dir/missing.txt:1: press \"NICHTS DA\"" "$dir/b.txt" || fail "no error naming line 1"
grep -q '^INPUT|t=.* quit' "$dir/b.txt" && fail "the script went on after the failure"

"$bin" -headless -flat -quitafter 30 -prefs "$dir/c.db" -input "$dir/nonexistent.txt" > "$dir/c.txt" 2>&1
rc=$?
cat "$dir/c.txt" | grep 'INPUT|'
[ $rc -eq 5 ] || fail "a missing script: exit code $rc, not 5"
grep -q "^ERROR INPUT|cannot read the script \"$dir/nonexistent.txt\"" "$dir/c.txt" || fail "no line naming the file"
echo "input script ok"
