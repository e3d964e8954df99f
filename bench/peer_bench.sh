#!/usr/bin/env bash
# Our race against the peer racing game (Debian's supertuxkart), side by side in rounds on this
# machine: headless simulated seconds per CPU second, rendered frames a second at 1280 x 720 with all
# cores and with two, and peak memory. Prints the medians as a table, with the machine's load.
#
#   bench/peer_bench.sh            (or `make bench-peer`)
#   ROUNDS=5 CORES2=0 RENDER=1 bench/peer_bench.sh
#
# ROUNDS   rounds of every measurement (default 3)
# RENDER   0 leaves out the rendered runs (default 1)
# CORES2   0 leaves out the two-core rendered runs (default 1)
# BUILD    our build folder (default build); KARVELO=path runs another binary of ours instead
# The peer runs in a network namespace of its own (unshare -n) with a temporary HOME, its internet
# switched off in its config; nothing of ours is changed by it. Needs root for apt-get and unshare.
set -u
cd "$(dirname "$0")/.."
ROUNDS=${ROUNDS:-3}
RENDER=${RENDER:-1}
CORES2=${CORES2:-1}
BUILD=${BUILD:-build}
OURS=${KARVELO:-$BUILD/karvelo}
PEER=/usr/games/supertuxkart
WORK=$(mktemp -d /tmp/peer_bench.XXXXXX)
XPID=""
cleanup() {
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

log() { echo "peer_bench: $*" >&2; }

if [ ! -x "$OURS" ]; then
    log "no $OURS: run make build first"
    exit 1
fi
need=()
[ -x "$PEER" ] || need+=(supertuxkart)
[ "$RENDER" = 1 ] && ! command -v Xvfb > /dev/null && need+=(xvfb xauth)
command -v /usr/bin/time > /dev/null || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
    log "installing ${need[*]} from Debian (measurement only)"
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}" > "$WORK/apt.log" 2>&1 ||
        { apt-get update > /dev/null 2>&1 &&
            DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}" > "$WORK/apt.log" 2>&1; } ||
        { log "cannot install ${need[*]}"; tail -5 "$WORK/apt.log" >&2; exit 1; }
fi

PHOME="$WORK/home"
mkdir -p "$PHOME"
PCONF="$PHOME/.config/supertuxkart/config-0.10/config.xml"
# A first short run writes the peer's config (in its own home, with no network); then its internet
# goes off for good.
unshare -n env HOME="$PHOME" "$PEER" --no-graphics --profile-time=1 --numkarts=1 --track=sandtrack > "$WORK/first.log" 2>&1
[ -f "$PCONF" ] && sed -i 's/<enable_internet value="[0-9]*"/<enable_internet value="2"/' "$PCONF"

# Our runs share one preference store for all rounds, a copy of the player's when there is one, so the
# quality the first run's probe picks (or the player chose) holds for every round.
for f in "$HOME"/.local/share/Karvelo/*/prefs.db; do
    [ -f "$f" ] && cp "$f" "$WORK/prefs.db" && break
done

load() { cut -d' ' -f1 /proc/loadavg; }
median() { sort -g | awk '{a[NR]=$1} END {if (NR == 0) print "nan"; else if (NR % 2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
# time's line may follow the peer's last line without a line break: found anywhere on a line.
time_field() { awk -v k="$2" '{i = index($0, "TIME "); if (i) {split(substr($0, i), f, " "); v = f[k]}} END {print v}' "$1"; }
cpu_of() { awk -v u="$(time_field "$1" 2)" -v s="$(time_field "$1" 3)" 'BEGIN {print u + s}'; }
rss_of() { awk -v k="$(time_field "$1" 4)" 'BEGIN {printf "%.0f\n", k / 1024}'; }
timed() { /usr/bin/time -f "TIME %U %S %M" "$@"; }

# ---- Headless ----
ours_headless() {  # $1: extra switches; prints simulated s per CPU s
    local out="$WORK/ours_h.log"
    # shellcheck disable=SC2086
    timed "$OURS" -noads -prefs "$WORK/prefs.db" -headless $1 -race "$2",10,20,2,0,1 -autopilot -fastclock 0.01 -quitafter 120 > "$out" 2>&1
    awk -v c="$(cpu_of "$out")" 'BEGIN {printf "%.2f\n", 120 / c}'
}
peer_headless() {
    local out="$WORK/peer_h.log"
    timed unshare -n env HOME="$PHOME" "$PEER" --no-graphics --profile-time=60 --numkarts=20 --track=sandtrack --difficulty=2 --seed=1 > "$out" 2>&1
    local frames
    frames=$(grep -a -o 'Number of frames: [0-9]*' "$out" | awk '{print $4}' | tail -1)
    awk -v f="${frames:-0}" -v c="$(cpu_of "$out")" 'BEGIN {printf "%.2f\n", (f / 120) / c}'
}

# ---- Rendered ----
start_x() {
    [ -n "$XPID" ] && return
    DISP=:$((90 + RANDOM % 100))
    Xvfb "$DISP" -screen 0 1280x720x24 -nolisten tcp > "$WORK/xvfb.log" 2>&1 &
    XPID=$!
    sleep 2
}
ours_render() {  # $1: command prefix (taskset); prints median fps after the countdown and peak MB
    local out="$WORK/ours_r.log"
    # shellcheck disable=SC2086
    timed $1 "$OURS" -noads -prefs "$WORK/prefs.db" -offscreen -res 1280x720 -race 0,1,10,1,0,1 -autopilot -quitafter 40 > "$out" 2>&1
    # The first two-second line of the race holds the countdown: left out.
    echo "$(grep -a 'FPS|.*state=Race' "$out" | tail -n +2 | sed 's/.*FPS|\([0-9.]*\).*/\1/' | median) $(rss_of "$out")"
}
ours_memory() {  # peak MB of a rendered 21-car race
    local out="$WORK/ours_m.log"
    timed "$OURS" -noads -prefs "$WORK/prefs.db" -offscreen -res 1280x720 -race 0,1,20,1,0,1 -autopilot -quitafter 30 > "$out" 2>&1
    rss_of "$out"
}
peer_render() {  # $1: command prefix; prints fps over the race after its first second and peak MB
    local out="$WORK/peer_r.log"
    # shellcheck disable=SC2086
    timed timeout -s INT 150 $1 env DISPLAY="$DISP" unshare -n env HOME="$PHOME" "$PEER" --no-start-screen --race-now \
        --numkarts=11 --track=sandtrack --laps=1 --anisotropic=0 --fps-debug --screensize=1280x720 > "$out" 2>&1
    local fps
    fps=$(grep -a 'fps: time' "$out" | awk '$5 > 1 {n++; dt += $9} END {if (dt > 0) printf "%.2f\n", n / dt; else print "nan"}')
    echo "$fps $(rss_of "$out")"
}

# The virtual display is started here, not inside a measurement: those run in subshells, whose
# record of it the clean-up would never see.
[ "$RENDER" = 1 ] && start_x

declare -A R
add() { R[$1]="${R[$1]:-} $2"; }
loads=""
for ((r = 1; r <= ROUNDS; r++)); do
    l0=$(load)
    log "round $r of $ROUNDS (load $l0)"
    add ours_flat "$(ours_headless -flat 0)"
    add peer_h "$(peer_headless)"
    add ours_s0 "$(ours_headless "" 0)"
    add ours_s6 "$(ours_headless "" 6)"
    if [ "$RENDER" = 1 ]; then
        read -r f m <<< "$(ours_render "")"
        add ours_fps "$f"
        read -r f m <<< "$(peer_render "")"
        add peer_fps "$f"
        add peer_mem "$m"
        add ours_mem "$(ours_memory)"
        if [ "$CORES2" = 1 ]; then
            export LP_NUM_THREADS=2
            read -r f m <<< "$(ours_render "taskset -c 0,1")"
            add ours_fps2 "$f"
            read -r f m <<< "$(peer_render "taskset -c 0,1")"
            add peer_fps2 "$f"
            unset LP_NUM_THREADS
        fi
    fi
    loads="$loads $l0-$(load)"
done

med() { tr ' ' '\n' <<< "${R[$1]:-}" | grep -v '^$' | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "nan"}'; }
row() {  # label ours peer aim
    printf '| %s | %s | %s | %s | %s |\n' "$1" "$2" "$3" "$(ratio "$2" "$3")" "$4"
}
echo
q=$(grep -a -o 'state=Race q=[0-9]' "$WORK/ours_r.log" 2>/dev/null | tail -1 | sed 's/.*q=//')
# Where the automatic render scale stood at the end of the last rendered run (1.00: full size).
sc=$(grep -a -o 'scale=[0-9.]* state=Race' "$WORK/ours_r.log" 2>/dev/null | tail -1 | sed 's/scale=\([0-9.]*\).*/\1/')
echo "Rounds: $ROUNDS, medians; $(nproc) cores; our rendered quality ${q:-?}, scene scale ${sc:-?}; load (1-minute average, start-end of each round):$loads"
echo
echo "| | ours | peer | ratio | aim |"
echo "|---|---|---|---|---|"
row "headless race, simulated s per CPU s, flat ring, 21 cars" "$(med ours_flat)" "$(med peer_h)" "≥ 3"
printf '| headless, stage 0 / stage 6 | %s / %s | %s | %s / %s | ≥ 3 |\n' "$(med ours_s0)" "$(med ours_s6)" "$(med peer_h)" \
    "$(ratio "$(med ours_s0)" "$(med peer_h)")" "$(ratio "$(med ours_s6)" "$(med peer_h)")"
if [ "$RENDER" = 1 ]; then
    row "rendered 1280 × 720, all cores, fps (stage 0)" "$(med ours_fps)" "$(med peer_fps)" "≥ 2"
    [ "$CORES2" = 1 ] && row "rendered, 2 cores (taskset + LP_NUM_THREADS=2)" "$(med ours_fps2)" "$(med peer_fps2)" "≥ 2, and ≥ 15 fps"
    printf '| peak memory, rendered 21-car race, MB | %s | %s | %s | ≤ 200 MB |\n' "$(med ours_mem)" "$(med peer_mem)" \
        "$(ratio "$(med ours_mem)" "$(med peer_mem)")"
fi
