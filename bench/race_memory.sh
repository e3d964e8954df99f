#!/usr/bin/env bash
# Peak resident memory of a rendered 21-car race at 1280 x 720 on the software rasteriser, per stage
# and time of day: the high-water mark the kernel keeps (VmHWM), with what the process held at that
# moment split into the renderer's library code (file-backed mappings), the heap and the rest, read
# from /proc/PID/smaps_rollup and smaps once a second while the race runs.
#
#   bench/race_memory.sh                              (stages 0 6 8 13 16 at noon, stage 0 at night)
#   RACES="0,1,20,1,0,1 8,1,20,3,0,1" ROUNDS=3 bench/race_memory.sh
#   KARVELO=/tmp/old/karvelo bench/race_memory.sh     (another build of ours, for before and after)
#
# SECONDS_ run length in game seconds (-quitafter, default 30). The automatic scene scale follows the
# machine's load and sizes the scene's targets: each row names the scale the race settled on.
set -u
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
BIN=${KARVELO:-$BUILD/karvelo}
RACES=${RACES:-0,1,20,1,0,1 6,1,20,1,0,1 8,1,20,1,0,1 13,1,20,1,0,1 16,1,20,1,0,1 0,1,20,3,0,1}
ROUNDS=${ROUNDS:-1}
LENGTH=${SECONDS_:-30}
[ -x "$BIN" ] || { echo "race_memory: no $BIN: run make build first" >&2; exit 1; }
WORK=$(mktemp -d /tmp/race_memory.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# kB of the mappings whose path matches $2 (a grep pattern) in smaps file $1.
mapped() { awk -v pat="$2" '/^[0-9a-f]+-[0-9a-f]+ / {on = ($6 ~ pat)} on && /^Rss:/ {s += $2} END {print s + 0}' "$1"; }

one() {  # $1 the -race value; prints "peak heap llvm other scale"
    rm -f "$WORK/p.db"
    /usr/bin/time -f %M -o "$WORK/peak" "$BIN" -noads -prefs "$WORK/p.db" -offscreen -res 1280x720 -race "$1" \
        -autopilot -quitafter "$LENGTH" > "$WORK/log" 2>&1 &
    local timer=$! pid="" best=0 cur heap=0 llvm=0 other=0
    while [ -z "$pid" ] && kill -0 "$timer" 2> /dev/null; do
        pid=$(cat "/proc/$timer/task/$timer/children" 2> /dev/null | awk '{print $1}')
        [ -z "$pid" ] && sleep 0.1
    done
    while [ -n "$pid" ] && kill -0 "$pid" 2> /dev/null; do
        cur=$(awk '/^Rss:/ {print $2}' "/proc/$pid/smaps_rollup" 2> /dev/null)
        if [ -n "$cur" ] && [ "$cur" -gt "$best" ] && cp "/proc/$pid/smaps" "$WORK/smaps" 2> /dev/null; then
            best=$cur
            llvm=$(mapped "$WORK/smaps" "LLVM|gallium|dri|mesa|swrast")
            heap=$(awk '/^[0-9a-f]+-[0-9a-f]+ / {on = (NF < 6 || $6 == "[heap]")} on && /^Rss:/ {s += $2} END {print s + 0}' "$WORK/smaps")
            other=$((cur - llvm - heap))
        fi
        sleep 1
    done
    wait "$timer"
    local peak scale
    peak=$(tail -1 "$WORK/peak")
    scale=$(grep -o 'scale=[0-9.]*' "$WORK/log" | tail -1 | cut -d= -f2)
    echo "${peak:-$best} $heap $llvm $other ${scale:-?}"
}

echo "race_memory: $BIN, ${LENGTH} s races, $ROUNDS rounds; load $(cut -d' ' -f1 /proc/loadavg)"
printf '%-16s %9s %9s %9s %9s %6s\n' race "peak MB" "heap MB" "libs MB" "other MB" scale
for race in $RACES; do
    for ((r = 1; r <= ROUNDS; r++)); do
        read -r peak heap llvm other scale < <(one "$race")
        awk -v r="$race" -v p="$peak" -v h="$heap" -v l="$llvm" -v o="$other" -v s="$scale" \
            'BEGIN {printf "%-16s %9.1f %9.1f %9.1f %9.1f %6s\n", r, p / 1024, h / 1024, l / 1024, o / 1024, s}'
    done
done
