#!/usr/bin/env bash
# The real binary, headless on the flat stage: "-race" starts a race once the menu is up, "-autopilot"
# drives the player's car, and the race's end is logged and goes back to the menu. Two runs: nine
# computer cars over two laps at difficulty 1 (the autopilot holds about 84 km/h, so it is beaten), and
# the player alone over one lap. Each result is checked against the scoring rules and the profile.
set -u
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# One run: its log in $dir/$1.txt, its store in $dir/$1.db.
run() {
    local name=$1
    shift
    "$bin" -headless -flat -autopilot -fastclock 0.0166 -quitafter 600 -prefs "$dir/$name.db" "$@" \
        > "$dir/$name.txt" 2>&1
    local rc=$?
    grep '^RACE|' "$dir/$name.txt"
    [ $rc -eq 0 ] || fail "$name: exit code $rc"
    grep -q '^ERROR' "$dir/$name.txt" && fail "$name: errors logged"
    [ "$(grep -c '^RACE|finished' "$dir/$name.txt")" -eq 1 ] || fail "$name: expected one RACE|finished line"
    return 0
}
# A field of a RACE| line: field NAME LINE-TAG RUN
field() { grep "^RACE|$2 " "$dir/$3.txt" | sed -n "s/.* $1=\([^ ]*\).*/\1/p"; }

# The rules every result follows: the cup, the place points, the points, the places and the profile.
check() {
    local name=$1 count=$2
    local pos total time best points cup forf fastest pp bonus places
    pos=$(field pos finished "$name" | cut -d/ -f1)
    total=$(field pos finished "$name" | cut -d/ -f2)
    time=$(field time finished "$name")
    best=$(field best finished "$name")
    points=$(field points finished "$name")
    cup=$(field cup finished "$name")
    forf=$(field forfeited finished "$name")
    fastest=$(field fastest detail "$name")
    pp=$(field placepoints detail "$name")
    bonus=$(field bonus detail "$name")
    places=$(field places detail "$name")
    [ "$total" -eq "$count" ] || fail "$name: $total cars, expected $count"
    [ "$forf" -eq 0 ] || fail "$name: forfeited"
    local table=(10 7 5 4 3 2 1 0 0 0)
    local i=$((pos - 1))
    [ $i -gt 9 ] && i=9
    [ "$pp" -eq "${table[$i]}" ] || fail "$name: place $pos earned $pp place points"
    [ "$points" -eq $((pp + fastest + bonus)) ] || fail "$name: $points points for $pp + $fastest + $bonus"
    local want=0
    [ "$total" -ge 2 ] && [ "$pos" -le 3 ] && want=$pos
    [ "$cup" -eq "$want" ] || fail "$name: cup $cup for place $pos of $total"
    awk -v t="$time" -v b="$best" 'BEGIN { exit !(b > 30 && t >= b) }' || fail "$name: time $time, best lap $best"
    # The player is driver 9 (a fresh championship's opponents are 0 .. 8); every place is taken once.
    local player
    player=$(echo "$places" | cut -d, -f10)
    [ "$player" -eq "$pos" ] || fail "$name: the player's place $player in the list, $pos in the result"
    local taken
    taken=$(echo "$places" | tr , '\n' | awk -v n="$count" '$1 <= n' | sort -n | uniq | wc -l)
    [ "$taken" -eq "$count" ] || fail "$name: places $places do not give 1 .. $count once each"
    [ "$(field races profile "$name")" -eq 1 ] || fail "$name: the profile has no race"
    [ "$(field points profile "$name")" -eq "$points" ] || fail "$name: the profile's points"
    [ "$(field wins profile "$name")" -eq $((pos == 1 ? 1 : 0)) ] || fail "$name: the profile's wins"
    [ "$(field bestlap profile "$name")" = "$best" ] || fail "$name: the stored best lap"
    # Back to the menu after the race.
    sed -n '/^RACE|finished/,$p' "$dir/$name.txt" | grep -q 'state=Menu' || fail "$name: not back to the menu"
    grep -q 'state=Race' "$dir/$name.txt" || fail "$name: never raced"
}

run field -race 0,2,9,2,0,1 -seed 7
check field 10
[ "$(field fastest detail field)" -eq 0 ] || fail "field: the 84 km/h autopilot set the fastest lap"

run alone -race 0,1,0,2,0,1
check alone 1
[ "$(field pos finished alone)" = 1/1 ] || fail "alone: not first"
[ "$(field fastest detail alone)" -eq 1 ] || fail "alone: the only lap is not the fastest"
[ "$(field cup finished alone)" -eq 0 ] || fail "alone: a cup without opponents"

echo "race autopilot ok: $(grep '^RACE|finished' "$dir/field.txt"); $(grep '^RACE|finished' "$dir/alone.txt")"
