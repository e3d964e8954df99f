#!/usr/bin/env bash
# The frame budget in real races: each stage raced offscreen at 1280 x 720, quality 2, with ten
# computer cars and the autopilot for 40 s, once with the load-time warm-up and once without it, the
# two side by side so both meet the same load. Prints per stage and run the median and worst of the
# race's FPS| lines (fps, worst frame, cpu and gpu ms) and how many draw states were first met
# mid-race (each a compile on the software renderer). Mesa's shader cache is off, so each run compiles
# as a phone's first race does (CACHE=1 leaves it on).
#   bench/stage_races.sh BUILD_DIR OUT_DIR [STAGES] [JOBS]     (STAGES: "0 5 7", default all twenty;
#   BIN=FILE races another binary of that build)
set -u
build=${1:?build dir}; out=${2:?output dir}; stages=${3:-$(seq 0 19)}; jobs=${4:-2}
mkdir -p "$out"
bin=${BIN:-$build/karvelo}
run() {  # stage mode
    local flag=""; [ "$2" = cold ] && flag=-nowarmup
    local env=(MESA_SHADER_CACHE_DISABLE=true); [ "${CACHE:-0}" = 1 ] && env=()
    env "${env[@]}" timeout 300 "$bin" -offscreen -res 1280x720 -noads -prefs "$out/p$1_$2.db" $flag \
        -race "$1,1,10,1,0,1" -autopilot -quitafter 40 > "$out/s$1_$2.log" 2>&1
    rm -f "$out/p$1_$2.db"*
}
export -f run; export out bin
for s in $stages; do echo "$s warm"; echo "$s cold"; done | xargs -P "$jobs" -L 1 bash -c 'run $0 $1'
uptime
printf '| stage | run | fps median | worst frame ms | cpu ms median | gpu ms median | mid-race first draws |\n|---|---|---|---|---|---|---|\n'
for s in $stages; do for m in warm cold; do
    f="$out/s${s}_$m.log"
    grep 'FPS|' "$f" | grep 'state=Race' | sed -E 's/.*FPS\|([0-9.]+) worst=([0-9]+)ms.* cpu=([0-9.]+)ms gpu=([0-9.-]+)ms.*/\1 \2 \3 \4/' |
        awk -v s="$s" -v m="$m" -v cold="$(grep -c 'RENDER|cold draw' "$f")" '
            { fps[NR] = $1; cpu[NR] = $3; gpu[NR] = $4; if ($2 > worst) worst = $2 }
            function med(a, n,   i, j, t) { for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
                                             return n ? a[int((n + 1) / 2)] : 0 }
            END { printf "| %s | %s | %.1f | %d | %.1f | %.1f | %d |\n", s, m, med(fps, NR), worst, med(cpu, NR), med(gpu, NR), cold }'
done; done
