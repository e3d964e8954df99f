#!/usr/bin/env bash
# The real binary, headless: the expert driver ("-autopilot best") alone on the glacier for one lap, on
# its ice and on the same bends at the sand's grip ("-surfacegrip 0.95"). Ice must cost a precise driver
# plainly more than a few per cent of the lap; and computer cars on the ice must get round without
# being put back on the road over and over.
set -u
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

run() {  # name race [switches...]
    local name=$1 race=$2
    shift 2
    "$bin" -headless -noads -race "$race" -autopilot best -fastclock 0.01 -quitafter 600 \
        -prefs "$dir/$name.db" "$@" > "$dir/$name.txt" 2>&1 || fail "$name: exit code $?"
    grep -q '^ERROR' "$dir/$name.txt" && fail "$name: errors logged"
    grep '^RACE|finished\|^RACE|car' "$dir/$name.txt"
    grep -q '^RACE|finished' "$dir/$name.txt" || fail "$name: the race did not finish"
}
best() { grep -h '^RACE|finished' "$dir/$1.txt" | tr ' ' '\n' | sed -n 's/^best=//p'; }

run ice 14,1,0,2,0,0 -seed 1
run sandgrip 14,1,0,2,0,0 -seed 1 -surfacegrip 0.95
ice=$(best ice)
sand=$(best sandgrip)
echo "glacier lap: $ice s on ice, $sand s at the sand's grip"
awk -v i="$ice" -v s="$sand" 'BEGIN { exit !(s > 0 && i > 1.04 * s && i < 1.3 * s) }' ||
    fail "ice should cost 4 to 30 % of the lap: $ice s against $sand s"

# Three computer cars over a lap on the ice, three times (seeded, so each run repeats): put back now and
# then, mostly after a boost pickup flung one into a bend, but at most three times a car and on average
# no more than one and a half.
for seed in 1 2 3; do run field$seed 14,1,3,2,0,0 -seed $seed; done
cat "$dir"/field?.txt | awk '/^RACE\|car/ { for (i = 1; i <= NF; i++) if ($i ~ /^putbacks=/) { split($i, p, "="); n++; all += p[2]; if (p[2] > 3) bad++ } }
     END { exit !(n == 9 && bad == 0 && all <= 1.5 * n) }' || fail "the computer cars kept leaving the ice"
echo "ok"
