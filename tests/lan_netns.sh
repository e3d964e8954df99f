# Network namespaces for LAN tests: N "phones" on one bridge that lives in a namespace of its own, so no
# datagram (the room beacons are broadcasts) can reach the machine's own interfaces. Source it, then:
#   lan_up N        phones 0..N-1 at 10.77.0.1 .. 10.77.0.N/24 (torn down on exit)
#   lan_run I CMD…  run CMD inside phone I
#   lan_ip I        the address of phone I
# Everything is named with this shell's pid, so parallel runs do not meet.
LAN_TAG="kv$$"
LAN_COUNT=0

lan_ns() { echo "${LAN_TAG}p$1"; }
lan_ip() { echo "10.77.0.$(($1 + 1))"; }

lan_down() {
    local i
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
