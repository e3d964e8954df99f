#!/usr/bin/env bash
# A whole championship season on the real binary, headless at the fast clock: the autopilot and
# nineteen computer drivers race the thirteen races of a season set up through the championship menu,
# each race started by the game flow's own championship start and carried through the race end. The
# process is killed (SIGKILL) twice between two races: right after the season is set up and after its
# sixth race; each new start goes on at the next race with the same standings. At the end the points,
# the standings, the season car and the title are scored again here from the logged race results.
# Races run one lap each (-seasonlaps 1) to keep the test short; every race of the season is raced.
# With KARVELO_TEST_PICTURES=DIR the championship screen of the season's store at its start, middle
# and end is drawn at 1920x1080 into DIR/season_{start,middle,end}.png.
set -u
bin=$1
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -9 $pid 2>/dev/null; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
args=(-headless -noads -smoke -seasontest -seasonlaps 1 -fastclock 0.1 -prefs "$dir/p.db")

# One run in the background, killed the moment its log shows a line matching $2; its log is $dir/$1.txt.
run_until() {
    local name=$1 pattern=$2
    "$bin" "${args[@]}" > "$dir/$name.txt" 2>&1 &
    pid=$!
    for _ in $(seq 1 3000); do
        grep -q "$pattern" "$dir/$name.txt" && break
        kill -0 $pid 2>/dev/null || fail "$name: ended before \"$pattern\" (exit code $(wait $pid; echo $?))"
        sleep 0.1
    done
    grep -q "$pattern" "$dir/$name.txt" || fail "$name: no \"$pattern\" in 300 s"
    kill -9 $pid
    wait $pid 2>/dev/null
    pid=
}
# The store as a killed process left it, for the pictures.
keep() { mkdir -p "$dir/$1" && cp "$dir"/p.db* "$dir/$1/"; }

run_until run1 '^SMOKE|season 1 started'
keep start
run_until run2 '^SMOKE|season race 6 recorded'
keep middle
"$bin" "${args[@]}" > "$dir/run3.txt" 2>&1
rc=$?
keep end
cat "$dir"/run[123].txt | grep -E '^SMOKE\|season (.* started|.* continued|race .* result|over)' | cut -c1-160
[ $rc -eq 0 ] || fail "run3: exit code $rc"
cat "$dir"/run[123].txt > "$dir/all.txt"
grep -E '^(ERROR|SMOKE\|ERROR)' "$dir/all.txt" && fail "errors logged"

# The set-up: the field and the length asked for, through the championship menu.
started=$(grep '^SMOKE|season 1 started' "$dir/run1.txt")
echo "$started" | grep -q ' opponents=19 races=13 ' || fail "the season set up is not 19 opponents over 13 races: $started"
car=$(echo "$started" | sed 's/.* car=\([^ ]*\).*/\1/')
titles0=$(echo "$started" | sed 's/.* titles=\([0-9]*\).*/\1/')
[ -n "$car" ] || fail "no season car at the start"

# Each start after a kill goes on at the next race, with the standings the races so far give.
# score N: the standings after the first N logged results, scored by the championship's rules: 10, 7,
# 5, 4, 3, 2, 1 points for places 1 to 7, the fastest lap's point to the player (driver 19); leader
# first, on equal points every opponent ahead of the player and opponents by number.
score() {
    grep '^SMOKE|season race [0-9]* result' "$dir/all.txt" | head -n "$1" | awk '
        BEGIN { split("10 7 5 4 3 2 1 0 0 0", table, " "); player = 19 }
        {
            places = $0; sub(/.* places=/, "", places); n = split(places, p, ",")
            fastest = $0; sub(/.* fastest=/, "", fastest); sub(/ .*/, "", fastest)
            for (d = 0; d < n; d++) { q = p[d + 1]; if (q > 10) q = 10; if (q < 1) q = 1; pts[d] += table[q] }
            pts[player] += fastest
        }
        END {
            for (d = 0; d <= player; d++) { order[d] = d; pts[d] += 0 }
            for (i = 0; i <= player; i++)
                for (j = i + 1; j <= player; j++) {
                    a = order[i]; b = order[j]
                    ahead = pts[b] > pts[a] || (pts[b] == pts[a] && ((a == player) || (b != player && b < a)))
                    if (ahead) { order[i] = b; order[j] = a }
                }
            for (i = 0; i <= player; i++) printf "%s%d:%d", (i ? "," : ""), order[i], pts[order[i]]
            print ""
        }'
}
standings() { echo "$1" | sed 's/.* standings=\([^ ]*\).*/\1/'; }
zero=$(score 0)
for k in 2 3; do
    line=$(grep '^SMOKE|season 1 continued' "$dir/run$k.txt")
    [ -n "$line" ] || fail "run$k did not go on with the season"
    done_before=$(cat "$dir"/run[1-$((k - 1))].txt | grep -c '^SMOKE|season race [0-9]* result')
    at=$(echo "$line" | sed 's/.* at race \([0-9]*\)\/.*/\1/')
    [ "$at" -eq $((done_before + 1)) ] || fail "run$k goes on at race $at after $done_before races"
    echo "$line" | grep -q " car=$car " || fail "run$k: the season car changed: $line"
    [ "$(standings "$line")" = "$(score "$done_before")" ] ||
        fail "run$k starts with the standings $(standings "$line"), the $done_before races before give $(score "$done_before")"
done
[ "$(standings "$(grep '^SMOKE|season 1 continued' "$dir/run2.txt")")" = "$zero" ] || fail "run2 does not start from zero"

# Every race of the season once, in order, in the season car, each scored as it was raced.
seq 1 13 > "$dir/want.txt"
grep '^SMOKE|season race [0-9]* result' "$dir/all.txt" | sed 's/^SMOKE|season race \([0-9]*\) .*/\1/' > "$dir/got.txt"
cmp -s "$dir/want.txt" "$dir/got.txt" || fail "races raced: $(tr '\n' ' ' < "$dir/got.txt")"
[ "$(grep '^SMOKE|season race [0-9]*/13 on' "$dir/all.txt" | grep -vc " car=$car\$")" -eq 0 ] ||
    fail "a race was not raced in the season car $car"
n=0
while read -r line; do
    n=$((n + 1))
    pos=$(echo "$line" | sed 's/.* pos=\([0-9]*\)\/.*/\1/')
    count=$(echo "$line" | sed 's/.* pos=[0-9]*\/\([0-9]*\) .*/\1/')
    fastest=$(echo "$line" | sed 's/.* fastest=\([0-9]\).*/\1/')
    league=$(echo "$line" | sed 's/.* league=\([0-9]*\).*/\1/')
    mine=$(echo "$line" | sed 's/.* places=//' | cut -d, -f20)
    table=(10 7 5 4 3 2 1 0 0 0)
    [ "$count" -eq 20 ] || fail "race $n: $count cars, not 20"
    [ "$mine" -eq "$pos" ] || fail "race $n: the player is $pos. but driver 19 has place $mine"
    taken=$(echo "$line" | sed 's/.* places=//' | tr , '\n' | sort -n | uniq | wc -l)
    [ "$taken" -eq 20 ] || fail "race $n: the places are not 1 to 20 once each"
    i=$((pos - 1)); [ $i -gt 9 ] && i=9
    [ "$league" -eq $((table[i] + fastest)) ] || fail "race $n: $league championship points for place $pos"
    rec=$(grep "^SMOKE|season race $n recorded" "$dir/all.txt")
    [ "$(standings "$rec")" = "$(score $n)" ] || fail "after race $n the standings are $(standings "$rec"), not $(score $n)"
done < <(grep '^SMOKE|season race [0-9]* result' "$dir/all.txt")

# The end: standings, rank, title and season car.
over=$(grep '^SMOKE|season over' "$dir/run3.txt")
[ -n "$over" ] || fail "the season did not end"
final=$(score 13)
[ "$(standings "$over")" = "$final" ] || fail "final standings $(standings "$over"), the races give $final"
rank=$(echo "$final" | tr , '\n' | grep -n '^19:' | cut -d: -f1)
echo "$over" | grep -q " rank=$rank lastrank=$rank " || fail "the player ranks $rank: $over"
want_titles=$titles0
[ "$rank" -eq 1 ] && want_titles=$((titles0 + 1))
echo "$over" | grep -q " titles=$want_titles " || fail "rank $rank leaves $want_titles titles: $over"
echo "$over" | grep -q " car=$car selected=$car " || fail "the season car is not $car: $over"

# The championship screen of the store at the start, middle and end of the season.
if [ -n "${KARVELO_TEST_PICTURES:-}" ]; then
    mkdir -p "$KARVELO_TEST_PICTURES"
    for when in start middle end; do
        "$bin" -offscreen -res 1920x1080 -noads -smoke -menushot -shots league -prefs "$dir/$when/p.db" \
            -out "$dir/$when" > "$dir/shot_$when.txt" 2>&1 || fail "picture of the $when: exit code $?"
        "$(dirname "$bin")/tools/rgb2png" "$dir/$when/menu_league.rgb" 1920 1080 \
            "$KARVELO_TEST_PICTURES/season_$when.png" > /dev/null || fail "rgb2png"
    done
    echo "pictures: $KARVELO_TEST_PICTURES/season_{start,middle,end}.png"
fi
echo "season: 13 races over three starts, standings, rank $rank, title and season car as the rules give"
