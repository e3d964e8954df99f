#!/usr/bin/env bash
# Contact sheets of races from the chase camera 20 s after the start: all twenty stages at the four
# times of day in clear weather, and four stages in each weather. Prints each picture's road-area
# brightness and the mean per time of day.
#   bench/race_sheets.sh BUILD_DIR OUT_DIR [JOBS]
set -u
build=${1:?build dir}; out=${2:?output dir}; jobs=${3:-6}
mkdir -p "$out/shots"
bin="$build/karvelo"
run() {  # stage tod weather
    local f="$out/shots/s$1_t$2_w$3.png"
    [ -s "$f" ] && return 0
    LP_NUM_THREADS=2 timeout 300 "$bin" -offscreen -res 1280x720 -noads -prefs "$out/shots/p$1_$2_$3.db" \
        -race "$1,1,10,$2,$3,1" -autopilot -shot "$f" -shotat 20 -quitafter 21 >/dev/null 2>&1
    rm -f "$out/shots/p$1_$2_$3.db"*
}
export -f run; export out bin
{
    for t in 0 1 2 3; do for s in $(seq 0 19); do echo "$s $t 0"; done; done
    for s in 0 6 8 16; do for w in 1 2 3; do echo "$s 1 $w"; done; done
    for s in 0 6 8 16; do for w in 1 2 3; do echo "$s 3 $w"; done; done
} | xargs -P "$jobs" -L 1 bash -c 'run $0 $1 $2'
tod=(); for t in 0 1 2 3; do for s in $(seq 0 19); do tod+=("$out/shots/s${s}_t${t}_w0.png"); done; done
"$build/tools/shot_sheet" "$out/times_of_day.png" 10 256 "${tod[@]}" > "$out/brightness.txt"
cp "$out/brightness.txt" "$out/brightness_tod.txt"
wx=(); for s in 0 6 8 16; do wx+=("$out/shots/s${s}_t1_w0.png"); for w in 1 2 3; do wx+=("$out/shots/s${s}_t1_w${w}.png"); done; done
for s in 0 6 8 16; do wx+=("$out/shots/s${s}_t3_w0.png"); for w in 1 2 3; do wx+=("$out/shots/s${s}_t3_w${w}.png"); done; done
"$build/tools/shot_sheet" "$out/weather.png" 4 320 "${wx[@]}" >> "$out/brightness.txt"
for t in 0 1 2 3; do
    awk -v t="_t${t}_w0" '$0 ~ t && $2 == "road" { s += $3; n++ } END { printf "time of day %s: mean road brightness %.1f over %d\n", substr(t,3,1), n ? s/n : 0, n }' "$out/brightness_tod.txt"
done
