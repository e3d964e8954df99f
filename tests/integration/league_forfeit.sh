#!/usr/bin/env bash
# The championship's give-up rounds on the real binary, headless at the fast clock: a new season, three
# season races each given up to the menu. Every give-up counts as a race of the season (the index goes
# up by one and never back), the game goes to the menu without a result screen, and the next round
# starts the season's next race.
set -u
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$bin" -headless -noads -smoke -leaguetest -fastclock 0.05 -prefs "$dir/p.db" > "$dir/log.txt" 2>&1
rc=$?
grep '^SMOKE|L ' "$dir/log.txt"
[ $rc -eq 0 ] || fail "exit code $rc"
grep -q '^ERROR' "$dir/log.txt" && fail "errors logged"
# The value of KEY= in the line of round N that holds WHAT.
val() { grep "^SMOKE|L round $1 $2" "$dir/log.txt" | sed -n "s/.* $3=\([^ ]*\).*/\1/p"; }
prev=0
for n in 0 1 2; do
    start=$(val $n start: raceIndex)
    after=$(val $n "after forfeit:" raceIndex)
    later=$(val $n later: raceIndex)
    [ -n "$start" ] && [ -n "$after" ] && [ -n "$later" ] || fail "round $n: lines missing"
    [ "$start" -eq "$prev" ] || fail "round $n starts at race index $start, the season is at $prev"
    [ "$(val $n cfg: league)" = True ] || fail "round $n: not a championship race"
    [ "$(val $n cfg: idx)" = "$start" ] || fail "round $n: the race started is not the season's next"
    [ "$(val $n "after forfeit:" last)" = True ] || fail "round $n: no result for the give-up"
    [ "$after" -eq $((start + 1)) ] || fail "round $n: race index $start -> $after after the give-up"
    [ "$later" -eq "$after" ] || fail "round $n: race index moved from $after to $later while in the menu"
    [ "$(val $n later: menu)" = True ] || fail "round $n: the menu was not reached"
    prev=$later
done
grep -q '^MENU|screen loading' "$dir/log.txt" || fail "no menu screens logged"
grep -q '^MENU|screen result' "$dir/log.txt" && fail "a result screen was shown"
echo "league forfeits: three give-ups, each one race of the season"
