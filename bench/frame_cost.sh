#!/usr/bin/env bash
# What a rendered race frame costs in CPU time on two cores, at fixed scene scales: the process's CPU
# time (the software rasteriser's threads included) per frame of the race after its countdown, read
# at every FPS| line. CPU time rather than frames a second, so a busy machine blurs it less; the
# fixed frame step (-fastclock) gives every run the same number of frames.
#
#   bench/frame_cost.sh                          (scales 1 and 0.6, three rounds)
#   SCALES="1 0.8 0.6" ROUNDS=5 CORES=2,3 bench/frame_cost.sh
#   KARVELO=/tmp/old/karvelo bench/frame_cost.sh (another build of ours, for before and after)
#
# RACE the -race switch (default the 10-car noon race on stage 0), SECONDS_ run length in engine time.
set -u
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
BIN=${KARVELO:-$BUILD/karvelo}
SCALES=${SCALES:-1 0.6}
ROUNDS=${ROUNDS:-3}
CORES=${CORES:-0,1}
RACE=${RACE:-0,1,10,1,0,1}
STEP=0.08
LENGTH=${SECONDS_:-24}
[ -x "$BIN" ] || { echo "frame_cost: no $BIN: run make build first" >&2; exit 1; }
WORK=$(mktemp -d /tmp/frame_cost.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
TICK=$(getconf CLK_TCK)
PER_LINE=$(awk -v s="$STEP" 'BEGIN {n = 2 / s; printf "%d\n", (n == int(n)) ? n : int(n) + 1}')

cpu_of() { awk '{sub(/.*\) /, ""); print $12 + $13}' "/proc/$1/stat" 2>/dev/null; }
median() { sort -g | awk '{a[NR]=$1} END {if (NR == 0) print "nan"; else if (NR % 2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }

one() {  # $1 scale; prints the median CPU ms per race frame
    rm -f "$WORK/p.db"
    # A fast clock keeps the automatic scale off: full scale needs no switch (older builds lack it).
    local fixed=()
    [ "$1" != 1 ] && fixed=(-scenescale "$1")
    coproc GAME { LP_NUM_THREADS=2 exec taskset -c "$CORES" "$BIN" -noads -prefs "$WORK/p.db" -offscreen -res 1280x720 \
        -race "$RACE" -autopilot -fastclock "$STEP" -quitafter "$LENGTH" "${fixed[@]}" 2>&1; }
    local pid=$GAME_PID last="" races=0 line c
    : > "$WORK/ms"
    while IFS= read -r -u "${GAME[0]}" line; do
        [[ $line == FPS\|* ]] || continue
        c=$(cpu_of "$pid")
        [ -z "$c" ] && continue
        if [[ $line == *state=Race* ]]; then
            races=$((races + 1))
            # The first race line holds the countdown.
            [ "$races" -gt 1 ] && [ -n "$last" ] &&
                awk -v a="$last" -v b="$c" -v t="$TICK" -v n="$PER_LINE" 'BEGIN {printf "%.1f\n", (b - a) * 1000 / t / n}' >> "$WORK/ms"
        fi
        last=$c
    done
    wait "$pid" 2> /dev/null
    median < "$WORK/ms"
}

echo "frame_cost: $BIN on cores $CORES, race $RACE, $ROUNDS rounds; load $(cut -d' ' -f1 /proc/loadavg)"
for s in $SCALES; do
    vals=""
    for ((r = 1; r <= ROUNDS; r++)); do vals="$vals $(one "$s")"; done
    printf 'scale %s: CPU ms per race frame, median of rounds %s (rounds:%s)\n' "$s" \
        "$(tr ' ' '\n' <<< "$vals" | grep -v '^$' | median)" "$vals"
done
echo "frame_cost: done; load $(cut -d' ' -f1 /proc/loadavg)"
