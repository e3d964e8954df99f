#!/usr/bin/env bash
# Junk at a real game over real sockets: a hosting game process in a network namespace of its own (only
# loopback, so its beacons go nowhere) takes several seconds of random and mutated datagrams, oversized
# ones included, on its game port. It must live on, drop the junk with rate-limited log lines, and still
# let a real client join its lobby afterwards.
set -u
bin=$1
dir=$(mktemp -d)
[ -n "${KEEP:-}" ] || trap "rm -rf \"$dir\"" EXIT
fail() { echo "FAIL: $*"; grep 'NET|\|LAN|\|ERROR' "$dir"/*.txt | head -40; exit 1; }
if ! unshare -n true 2>/dev/null || ! command -v python3 >/dev/null; then
    echo "SKIP: no network namespaces or no python3"
    exit 0
fi
cat > "$dir/junk.py" <<'PY'
import random, socket, time
rng = random.Random(11)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1 << 20)
seeds = [b"JOIN|x|Dakar|1|2", b"S|1|1|2|3|0|0|0|1|4|5|6", b"F|1|61.5", b"BYE|1", b"BYE|0", b"LOBBY|1|2|3|4|;|5",
         b"START|1|2|3|4|0,a,b,0,0,-;|5|0|3|9", b"WELCOME|1|1", b"FULL", b"VESKORIN|a|1|2|3|4"]
nums = [b"nan", b"inf", b"-1e39", b"999999999999", b"x", b"", b"-1", b"100", b"4"]
end = time.time() + 6
n = 0
while time.time() < end:
    k = rng.randrange(6)
    if k == 0:
        d = bytes(rng.randrange(256) for _ in range(rng.randrange(200)))
    elif k == 1:
        d = b"S" * rng.randrange(1390, 65000)
    else:
        f = rng.choice(seeds).split(b"|")
        for _ in range(rng.randrange(4)):
            i = rng.randrange(len(f))
            f[i] = rng.choice(nums)
        d = b"|".join(f[: rng.randrange(1, len(f) + 1)])
    try:
        s.sendto(d, ("127.0.0.1", 47777))
    except OSError:
        pass
    n += 1
    if n % 200 == 0:
        time.sleep(0.005)
print("sent", n)
PY
cat > "$dir/run.sh" <<SH
set -u
ip link set lo up
"$bin" -headless -flat -noads -quitafter 40 -prefs "$dir/h.db" -lanhost 5 -lanname EV > "$dir/host.txt" 2>&1 &
host=\$!
sleep 2
python3 "$dir/junk.py" > "$dir/junk.txt" 2>&1
"$bin" -headless -flat -noads -quitafter 14 -prefs "$dir/c.db" -lanjoin 127.0.0.1 -lanname BIR > "$dir/client.txt" 2>&1
kill \$host 2>/dev/null
wait \$host
exit 0
SH
unshare -n bash "$dir/run.sh" || fail "namespace run"
cat "$dir/junk.txt"
grep -q '^sent [0-9]' "$dir/junk.txt" || fail "the junk sender did not run"
grep -q 'LAN|hosting' "$dir/host.txt" || fail "the host did not open its room"
# The junk sender may itself join (a JOIN is a JOIN), but it holds one place at most.
grep -q 'LAN|lobby members=[2-3] me=[1-4] joined=1' "$dir/client.txt" || fail "the real client could not join after the junk"
lines=$(grep -c 'NET|dropped\|NET|bad message' "$dir/host.txt")
echo "rate-limited drop lines: $lines"
[ "$lines" -ge 1 ] && [ "$lines" -le 40 ] || fail "$lines drop lines for 6 s of junk"
echo PASS
