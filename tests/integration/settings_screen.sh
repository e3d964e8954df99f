#!/usr/bin/env bash
# The settings screen in the real binary: in a race on the flat stage the HUD's gear button pauses
# and opens the settings, the low quality chosen there is in force at once (the FPS| line's q=), the
# back key returns to the pause screen with the race still paused and then resumes it; a second run
# on the same store starts at that quality.
set -u
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cat > "$dir/hud.txt" <<SCRIPT
0.5 press KAM
1.5 tap 730 50
2.5 press GÖRÜNTÜ
3 press DÜŞÜK
4.5 shot $dir/settings.png
5 key Escape
7.5 shot $dir/paused.png
8 key Escape
10.5 quit
SCRIPT
"$bin" -offscreen -res 640x360 -flat -fastclock 0.033 -quitafter 60 -prefs "$dir/a.db" \
    -race 0,1,0,0,0,1 -input "$dir/hud.txt" > "$dir/a.txt" 2>&1
rc=$?
grep -E '^(WARN |ERROR )?INPUT\||^FPS|^MENU' "$dir/a.txt"
[ $rc -eq 0 ] || fail "exit code $rc"
grep -q '^ERROR' "$dir/a.txt" && fail "errors logged"
# The screens in their order from the gear on: pause, settings, pause again, none (the race).
screens=$(grep '^MENU|screen' "$dir/a.txt" | sed -n '/screen settings/,$p' | tr '\n' ' ')
[ "$screens" = "MENU|screen settings MENU|screen pause MENU|screen none " ] ||
    fail "screens after the gear: $screens"
grep -q '^FPS|.* state=Paused q=0$' "$dir/a.txt" || fail "low quality not in force while paused"
[ "$(grep '^FPS|' "$dir/a.txt" | tail -1 | grep -c ' state=Race q=0$')" -eq 1 ] || fail "the race did not resume"
# Between the back key on the settings and the one on the pause screen the race stays paused.
awk '/line=6 key Escape/{on=1} /line=8 key Escape/{on=0} on && /^FPS\|/ && !/state=Paused/{bad=1} END{exit bad}' \
    "$dir/a.txt" || fail "the race ran on behind the pause screen"
for shot in settings paused; do
    [ -s "$dir/$shot.png" ] || fail "no $shot picture"
done

"$bin" -headless -flat -noads -quitafter 3 -prefs "$dir/a.db" > "$dir/b.txt" 2>&1 || fail "second run failed"
grep -q '^FPS|.* q=0$' "$dir/b.txt" || fail "the stored quality was not read back"
echo "settings screen ok"
