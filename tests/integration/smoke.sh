#!/usr/bin/env bash
# The unattended smoke test on the real binary, headless at the fast clock: the default job races a
# lap's worth on every stage; the forfeit and weather jobs give up, finish and drive in each weather.
# Each must end with exit code 0 and log what it is expected to.
set -u
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

run() {
    local name=$1
    shift
    "$bin" -headless -smoke -noads -fastclock 0.02 -prefs "$dir/$name.db" "$@" > "$dir/$name.txt" 2>&1
    local rc=$?
    grep '^SMOKE|' "$dir/$name.txt" | grep -v '^SMOKE|t=' | head -40
    [ $rc -eq 0 ] || fail "$name: exit code $rc"
}

run default
[ "$(grep -c '^SMOKE|race started on' "$dir/default.txt")" -eq 20 ] || fail "default: not every stage raced"
grep -q '^SMOKE|done errors=0$' "$dir/default.txt" || fail "default: no clean end"

run forfeit -forfeittest
[ "$(grep -c 'result: forfeited=True' "$dir/forfeit.txt")" -eq 2 ] || fail "forfeit: two give-ups expected"
grep -q '^SMOKE|round 2 result: forfeited=False' "$dir/forfeit.txt" || fail "forfeit: the driven round did not finish"

run weather -weathertest
for w in 1 2 3; do grep -q "^SMOKE|weather $w .*errors=0$" "$dir/weather.txt" || fail "weather $w"; done

# A bad stage index says so and falls back; an error line turns the exit code to 1.
"$bin" -headless -smoke -noads -fastclock 0.02 -stage 99 -prefs "$dir/bad.db" > "$dir/bad.txt" 2>&1
grep -q 'is not a stage index' "$dir/bad.txt" || fail "-stage 99 not reported"
echo "smoke: all jobs passed"

# The performance probe: every measurement logged, a bad stage number clamped with a line.
"$bin" -headless -perf -pstage 40 -noads -fastclock 0.05 -quitafter 400 -prefs "$dir/perf.db" > "$dir/perf.txt" 2>&1
grep -q '^PERF|done' "$dir/perf.txt" || fail "perf: no PERF|done"
grep -q 'pstage 40 is outside' "$dir/perf.txt" || fail "perf: -pstage 40 not reported"
for m in baseline "without opponents" "shadows off" "resolution 50%" "no pixel lights"; do
    grep -q "^PERF|$m cpu=" "$dir/perf.txt" || fail "perf: no $m line"
done
echo "perf probe: passed"
