#!/usr/bin/env bash
# The expert driver ("-autopilot best") against the computer drivers: for each difficulty, place and
# best lap of the first car on eight stages (2 laps, 9 opponents, noon, clear), then alone on the
# stage (no traffic) its best lap on each of them and on the sand stage in each weather. Headless races at the fast clock, several at once.
#   bench/expert_table.sh [build/karvelo]      JOBS=N (default: half the cores)
set -u
bin=${1:-build/karvelo}
jobs=${JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
stages="0 4 6 8 12 14 16 19"
race() {  # name stage,laps,ai,tod,weather,difficulty
    timeout 900 "$bin" -headless -noads -race "$2" -autopilot best -fastclock 0.01 -quitafter 900 \
        -prefs "$dir/$1.db" > "$dir/$1.txt" 2>&1
}
export -f race
export bin dir
{
    for d in 0 1 2; do for s in $stages; do echo "d${d}_s$s $s,2,9,2,0,$d"; done; done
    for w in 0 1 2 3; do echo "w${w} 0,2,0,2,$w,0"; done
    for s in $stages; do echo "alone_s$s $s,2,0,2,0,0"; done
} | xargs -P "$jobs" -L 1 bash -c 'race "$0" "$1"'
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
