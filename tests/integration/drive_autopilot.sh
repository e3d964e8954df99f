#!/usr/bin/env bash
# The real binary, headless on the flat stage with "-drive": the autopilot laps the fallback ring.
# By its rule (gas below 105 - a km/h, a = the 20.5 degree bend ahead on this ring) it holds about
# 84.5 km/h, which the first run checks; "-autopilot full" keeps the gas down, and the second run
# checks that "Dakar" then reaches its 118 km/h cap and shifts once into each of its five gears.
set -u
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# One run: its log in $dir/$1.txt.
run() {
    local name=$1
    shift
    "$bin" -headless -flat -drive -fastclock 0.01 -prefs "$dir/store/prefs.db" "$@" > "$dir/$name.txt" 2>&1
    local rc=$?
    grep '^DRIVE|' "$dir/$name.txt" | head -12
    [ $rc -eq 0 ] || fail "$name: exit code $rc"
    grep -q '^ERROR' "$dir/$name.txt" && fail "$name: errors logged"
    return 0
}

# Laps: how often the route index falls back (it wraps at 440 points) between the periodic lines.
laps() { grep '^DRIVE|t=' "$dir/$1.txt" | sed 's/.* idx=\([0-9]*\).*/\1/' | awk 'NR > 1 && $1 < last { n++ } { last = $1 } END { print n + 0 }'; }
field() { grep '^DRIVE|t=' "$dir/$1.txt" | tail -1 | sed "s/.* $2=\([0-9.]*\).*/\1/"; }
ups() { grep -c '^DRIVE|shift up' "$dir/$1.txt"; }
downs() { grep -c '^DRIVE|shift down' "$dir/$1.txt"; }
topgear() { grep '^DRIVE|' "$dir/$1.txt" | sed -n 's/.* gear=\([0-9]*\).*/\1/p' | sort -n | tail -1; }

run rule -autopilot -quitafter 300
lines=$(grep -c '^DRIVE|t=' "$dir/rule.txt")
[ "$lines" -ge 29 ] || fail "rule: expected a DRIVE line every 10 s for 300 s, got $lines"
[ "$(laps rule)" -ge 3 ] || fail "rule: $(laps rule) laps in 300 s"
[ "$(field rule respawns)" = 0 ] || fail "rule: the car was put back"
top=$(field rule top)
awk -v t="$top" 'BEGIN { exit !(t > 80 && t < 90) }' || fail "rule: top speed $top, expected about 84.5"
[ "$(ups rule)" -eq 3 ] || fail "rule: $(ups rule) upshifts, expected 3 (up to gear 4 at this speed)"
[ "$(downs rule)" -eq 0 ] || fail "rule: the gearbox hunted"

run full -autopilot full -quitafter 150
[ "$(laps full)" -ge 2 ] || fail "full: $(laps full) laps in 150 s"
[ "$(field full respawns)" = 0 ] || fail "full: the car was put back"
top=$(field full top)
awk -v t="$top" 'BEGIN { exit !(t > 112 && t < 122) }' || fail "full: top speed $top, expected near the 118 km/h cap"
[ "$(ups full)" -eq 4 ] || fail "full: $(ups full) upshifts, expected 4"
[ "$(topgear full)" -eq 5 ] || fail "full: top gear $(topgear full), expected 5"
echo "drive autopilot ok: $(laps rule) laps at $(field rule top) km/h by the rule, $(laps full) laps at $top km/h flat out"
