#!/usr/bin/env bash
# Five game processes race one another over UDP, each in its own network namespace on one bridge (see
# tests/lan_netns.sh: nothing leaves the machine). One hosts with three bots, two join by the room's
# beacon, two by its typed address; one walks out mid-race. Every process that stays must log the same
# LAN standings, with the leaver last as "ÇIKTI". Then the same with one datagram in five dropped on
# every link and one link 100 ms long, when nftables (and vde) are there. Real clock: the session's timers run on each phone's own clock,
# so processes flat out on a fast clock would each live at their own speed.
set -u
bin=$1
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$(mktemp -d)
fail() { echo "FAIL: $*"; for f in "$dir"/*/*.txt; do echo "== $f"; grep '^LAN|\|ERROR\|NET|' "$f" | head -40; done; exit 1; }
if ! unshare -n true 2>/dev/null || ! command -v ip >/dev/null; then
    echo "SKIP: no network namespaces here"
    exit 0
fi
source "$here/lan_netns.sh"
lan_up 5 || fail "could not make the namespaces"
trap 'lan_down; rm -rf "$dir"' EXIT

# One race: run NAME [loss]
race() {
    local name=$1 loss=${2:-0} i
    local d="$dir/$name"
    mkdir -p "$d"
    if [ "$loss" -gt 0 ]; then
        for i in 0 1 2 3 4; do
            lan_run $i nft -f - <<NFT || fail "nft"
table inet lanloss {
  chain in { type filter hook input priority 0; meta l4proto udp numgen random mod 100 < $loss drop; }
}
NFT
        done
    fi
    local common=(-headless -flat -noads -autopilot -quitafter 240)
    lan_run 0 "$bin" "${common[@]}" -prefs "$d/0.db" -lanhost 5 -lanbots 3 -lanname EV > "$d/0.txt" 2>&1 &
    local pids=($!)
    sleep 0.5
    lan_run 1 "$bin" "${common[@]}" -prefs "$d/1.db" -lanjoin beacon -lanname BIR > "$d/1.txt" 2>&1 &
    pids+=($!)
    lan_run 2 "$bin" "${common[@]}" -prefs "$d/2.db" -lanjoin beacon -lanname IKI > "$d/2.txt" 2>&1 &
    pids+=($!)
    lan_run 3 "$bin" "${common[@]}" -prefs "$d/3.db" -lanjoin "$(lan_ip 0)" -lanname UC > "$d/3.txt" 2>&1 &
    pids+=($!)
    lan_run 4 "$bin" "${common[@]}" -prefs "$d/4.db" -lanjoin "$(lan_ip 0)" -lanname DORT -lanleave 30 \
        > "$d/4.txt" 2>&1 &
    pids+=($!)
    local rc=0 p
    for p in "${pids[@]}"; do wait "$p" || rc=1; done
    [ $rc -eq 0 ] || fail "$name: a process failed"
    grep -q 'joining .* by beacon' "$d/1.txt" || fail "$name: 1 did not find the room by its beacon"
    grep -q 'joining .* by address' "$d/3.txt" || fail "$name: 3 did not join by address"
    grep -q '^LAN|leaving mid-race' "$d/4.txt" || fail "$name: 4 did not leave"
    for i in 0 1 2 3; do
        grep -q '^ERROR' "$d/$i.txt" && fail "$name: errors logged by $i"
        [ "$(grep -c '^LAN|result' "$d/$i.txt")" -eq 1 ] || fail "$name: $i logged no single result"
        grep '^LAN|line' "$d/$i.txt" > "$d/$i.lines"
        [ "$(wc -l < "$d/$i.lines")" -eq 8 ] || fail "$name: $i lists $(wc -l < "$d/$i.lines") cars, not 8"
        cmp -s "$d/0.lines" "$d/$i.lines" || fail "$name: $i's standings differ from the host's"
    done
    tail -n1 "$d/0.lines" | grep -q '8\.   DORT   ÇIKTI' || fail "$name: the leaver is not last"
    for n in EV BIR IKI UC; do grep -q "   $n   [0-9]" "$d/0.lines" || fail "$name: $n has no time"; done
    echo "== $name"
    cat "$d/0.lines"
    grep -h '^LAN|traffic\|^LAN|cost' "$d"/[0-3].txt
}

race clean
if command -v nft >/dev/null; then
    lan_down
    lan_up 5 || fail "could not make the namespaces again"
    trap 'lan_down; rm -rf "$dir"' EXIT
    # And 100 ms each way on the link of one member that joined by address, where vde is there.
    if lan_delay 3 100; then echo "phone 3 is 100 ms away"; else echo "SKIP: no vde, no delay"; fi
    race lossy 20
else
    echo "SKIP: no nftables, no lossy run"
fi
echo "PASS"
