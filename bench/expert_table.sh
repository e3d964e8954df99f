#!/usr/bin/env bash
# The expert driver ("-autopilot best") against the computer drivers: for each difficulty, place and
# best lap of the first car on eight stages (2 laps, 9 opponents, noon, clear), then alone on the
# stage (no traffic) its best lap on each of them, on the sand stage in each weather, on the glacier in
# rain and snow and at the sand's grip ("-surfacegrip 0.95": the same bends without the ice), and on the
# forest's loose ground in rain and snow. Headless races at the fast clock, several at once.
#   bench/expert_table.sh [build/karvelo]      JOBS=N (default: half the cores)
set -u
bin=${1:-build/karvelo}
jobs=${JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
stages="0 4 6 8 12 14 16 19"
race() {  # name stage,laps,ai,tod,weather,difficulty [switches...]
    local name=$1 race=$2
    shift 2
    timeout 900 "$bin" -headless -noads -race "$race" -autopilot best -fastclock 0.01 -quitafter 900 \
        -prefs "$dir/$name.db" "$@" > "$dir/$name.txt" 2>&1
}
export -f race
export bin dir
{
    for d in 0 1 2; do for s in $stages; do echo "d${d}_s$s $s,2,9,2,0,$d"; done; done
    for w in 0 1 2 3; do echo "w${w} 0,2,0,2,$w,0"; done
    for s in $stages; do echo "alone_s$s $s,2,0,2,0,0"; done
    for w in 1 3; do echo "ice_w$w 14,2,0,2,$w,0"; echo "forest_w$w 6,2,0,2,$w,0"; done
    echo "ice_sandgrip 14,2,0,2,0,0 -surfacegrip 0.95"
} | xargs -P "$jobs" -L 1 bash -c 'race "$@"' race
field() { grep -h '^RACE|finished' "$dir/$1.txt" | tr ' ' '\n' | sed -n "s/^$2=//p"; }
printf '%-10s' "stage"
for d in 0 1 2; do printf '| difficulty %s        ' "$d"; done
echo
for s in $stages; do
    printf '%-10s' "$s"
    for d in 0 1 2; do printf '| %-6s best %-9s' "$(field d${d}_s$s pos)" "$(field d${d}_s$s best)"; done
    echo
done
echo
echo "alone on the stage (no opponents), best lap:"
for s in $stages; do printf '  stage %-3s %s s\n' "$s" "$(field alone_s$s best)"; done
names=(clear rain fog snow)
for w in 0 1 2 3; do printf '  sand, %-6s %s s\n' "${names[$w]}" "$(field w$w best)"; done
printf '  glacier at the sand'"'"'s grip %s s\n' "$(field ice_sandgrip best)"
for w in 1 3; do printf '  glacier, %-6s %s s\n' "${names[$w]}" "$(field ice_w$w best)"; done
for w in 1 3; do printf '  forest, %-6s %s s\n' "${names[$w]}" "$(field forest_w$w best)"; done
echo
echo "computer cars in those races: their mean best lap and put-backs per car, by difficulty:"
cars() {  # the mean best lap (of the cars that completed one) and put-backs per car of a race
    awk '/^RACE\|car/ { for (i = 1; i <= NF; i++) { split($i, kv, "="); if (kv[1] == "best" && kv[2] > 0) { b += kv[2]; nb++ }
                                                     if (kv[1] == "putbacks") { p += kv[2]; n++ } } }
         END { printf "%6.1f s %4.1f", nb ? b / nb : 0, n ? p / n : 0 }' "$dir/$1.txt"
}
for s in $stages; do
    printf '%-10s' "$s"
    for d in 0 1 2; do printf '| %s       ' "$(cars d${d}_s$s)"; done
    echo
done
