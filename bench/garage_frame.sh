#!/usr/bin/env bash
# The whole game's garage frame against a race frame at the same size: the real binary offscreen on
# stage 0 at the given size and quality, first standing in the garage (the hall with the showcase car
# behind the screen), then in a race with five computer drivers; prints the median of the frame-rate
# log's CPU and GPU times over each. Usage: bench/garage_frame.sh [BIN] [WxH] [QUALITY]
set -u
bin=${1:-build/karvelo}
res=${2:-1920x1080}
quality=${3:-2}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

prefs() {
    python3 - "$1" "$quality" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute('CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID')
for k, v in [('howto.seen', 1), ('perf.v2', 1), ('set.quality', int(sys.argv[2])), ('player.name', 'KEDI')]:
    c.execute('INSERT OR REPLACE INTO prefs VALUES (?, ?)', (k, v))
c.commit()
PY
}

# Median cpu and gpu of the FPS lines in state $2 of log $1, skipping the first $3 of them.
median() {
    local rows
    rows=$(grep "^FPS|.*state=$2 " "$1" | tail -n +"$(($3 + 1))" |
        sed -n 's/.* cpu=\([0-9.]*\)ms gpu=\([0-9.]*\)ms.*/\1 \2/p')
    [ -n "$rows" ] || { echo "no samples"; return; }
    local n cpu gpu
    n=$(echo "$rows" | wc -l)
    cpu=$(echo "$rows" | cut -d' ' -f1 | sort -n | sed -n "$(((n + 1) / 2))p")
    gpu=$(echo "$rows" | cut -d' ' -f2 | sort -n | sed -n "$(((n + 1) / 2))p")
    echo "cpu=${cpu}ms gpu=${gpu}ms samples=$n"
}

printf '5 press GARAJ\n29 quit\n' > "$dir/garage.txt"
prefs "$dir/g.db"
"$bin" -offscreen -res "$res" -noads -input "$dir/garage.txt" -prefs "$dir/g.db" > "$dir/garage.log" 2>&1
echo "garage $res q=$quality: $(median "$dir/garage.log" Menu 3)"

prefs "$dir/r.db"
"$bin" -offscreen -res "$res" -noads -race 0,3,5,2,0,1 -autopilot -quitafter 40 -prefs "$dir/r.db" > "$dir/race.log" 2>&1
echo "race   $res q=$quality: $(median "$dir/race.log" Race 3)"
