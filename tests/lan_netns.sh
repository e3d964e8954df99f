# Network namespaces for LAN tests: N "phones" on one bridge that lives in a namespace of its own, so no
# datagram (the room beacons are broadcasts) can reach the machine's own interfaces. Source it, then:
#   lan_up N        phones 0..N-1 at 10.77.0.1 .. 10.77.0.N/24 (torn down on exit)
#   lan_run I CMD…  run CMD inside phone I
#   lan_ip I        the address of phone I
#   lan_delay I MS  delay phone I's link by MS milliseconds each way (vde_switch and wirefilter)
# Everything is named with this shell's pid, so parallel runs do not meet.
LAN_TAG="kv$$"
LAN_COUNT=0

lan_ns() { echo "${LAN_TAG}p$1"; }
lan_ip() { echo "10.77.0.$(($1 + 1))"; }

LAN_DELAY_DIRS=()

lan_down() {
    local i d
    for d in "${LAN_DELAY_DIRS[@]}"; do
        [ -f "$d/wf.pid" ] && kill -- -"$(cat "$d/wf.pid")" 2>/dev/null
        [ -f "$d/sw.pid" ] && kill "$(cat "$d/sw.pid")" 2>/dev/null
        rm -rf "$d"
    done
    LAN_DELAY_DIRS=()
    for ((i = 0; i < LAN_COUNT; i++)); do ip netns del "$(lan_ns $i)" 2>/dev/null; done
    ip netns del "${LAN_TAG}br" 2>/dev/null
    LAN_COUNT=0
}

lan_up() {
    local n=$1 i ns br="${LAN_TAG}br"
    trap lan_down EXIT
    ip netns add "$br" || return 1
    ip -n "$br" link add br0 type bridge || return 1
    ip -n "$br" link set br0 up
    ip -n "$br" link set lo up
    for ((i = 0; i < n; i++)); do
        ns=$(lan_ns $i)
        ip netns add "$ns" || return 1
        LAN_COUNT=$((i + 1))
        # The veth pair is made inside the phone's namespace and one end moved to the bridge's: it never
        # exists in the machine's own namespace.
        ip -n "$ns" link add eth0 type veth peer name "p$i" || return 1
        ip -n "$ns" link set "p$i" netns "$br" || return 1
        ip -n "$br" link set "p$i" master br0
        ip -n "$br" link set "p$i" up
        ip -n "$ns" addr add "$(lan_ip $i)/24" dev eth0
        ip -n "$ns" link set eth0 up
        ip -n "$ns" link set lo up
        # The limited broadcast needs a route of its own.
        ip -n "$ns" route add 255.255.255.255/32 dev eth0
    done
}

lan_run() {
    local i=$1
    shift
    ip netns exec "$(lan_ns $i)" "$@"
}

# The phone's bridge port goes to a bridge of its own with tap A; tap B joins the shared bridge; a vde hub
# on A and a wirefilter between the hub and B carry the phone's traffic, late by MS each way.
lan_delay() {
    local i=$1 ms=$2 br="${LAN_TAG}br" d
    command -v vde_switch >/dev/null && command -v wirefilter >/dev/null || return 1
    d=$(mktemp -d)
    LAN_DELAY_DIRS+=("$d")
    ip -n "$br" link add "d$i" type bridge || return 1
    ip -n "$br" link set "d$i" up
    ip -n "$br" tuntap add "ta$i" mode tap || return 1
    ip -n "$br" tuntap add "tb$i" mode tap || return 1
    ip -n "$br" link set "p$i" master "d$i"
    ip -n "$br" link set "ta$i" master "d$i"
    ip -n "$br" link set "tb$i" master br0
    ip -n "$br" link set "ta$i" up
    ip -n "$br" link set "tb$i" up
    ip netns exec "$br" vde_switch --daemon --hub --tap "ta$i" --sock "$d/sw" --pidfile "$d/sw.pid" \
        </dev/null >"$d/sw.log" 2>&1 || return 1
    sleep 0.3
    ip netns exec "$br" setsid sh -c "echo \$\$ > '$d/wf.pid'; sleep infinity | wirefilter -v '$d/sw:tap://tb$i' -d $ms" \
        </dev/null >"$d/wf.log" 2>&1 &
    sleep 0.5
}
