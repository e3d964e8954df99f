#!/usr/bin/env bash
# The layer check: every #include of a game folder must point down the order of layers.txt (or into
# its own folder), and engine/ must include no game folder at all. Prints each include that breaks the
# order as FILE:LINE and fails when there is one.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
mapfile -t layers < <(grep -E '^[a-z]' layers.txt)
declare -A level
for i in "${!layers[@]}"; do level[${layers[$i]}]=$i; done
top=${#layers[@]}

bad=0
check() {  # file, its level (engine: -1, app: above every folder)
    local file=$1 own=$2 n=0 line inc dir
    while IFS= read -r line; do
        n=$((n + 1))
        [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([a-z_]+)/ ]] || continue
        dir=${BASH_REMATCH[1]}
        [[ -v level[$dir] ]] || continue
        inc=${line#*\"}; inc=${inc%%\"*}
        if (( level[$dir] > own )); then
            if (( own < 0 )); then
                echo "$file:$n: engine/ includes the game's \"$inc\""
            else
                echo "$file:$n: \"$inc\" lies above ${file%%/*}/ in layers.txt"
            fi
            bad=1
        fi
    done < "$file"
}
while IFS= read -r f; do check "$f" -1; done < <(find engine -name '*.cpp' -o -name '*.h' | sort)
for dir in "${layers[@]}"; do
    [[ -d $dir ]] || continue
    while IFS= read -r f; do check "$f" "${level[$dir]}"; done < <(find "$dir" -name '*.cpp' -o -name '*.h' | sort)
done
while IFS= read -r f; do check "$f" "$top"; done < <(find app -name '*.cpp' -o -name '*.h' | sort)
if (( bad )); then
    echo "layer check: FAILED (the order is in layers.txt)"
    exit 1
fi
echo "layer check: every include points down the order of layers.txt"
