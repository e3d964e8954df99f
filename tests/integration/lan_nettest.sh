#!/usr/bin/env bash
# The smoke test's LAN job and the performance probe's, each in a network namespace of its own (only
# loopback: the room's beacons go nowhere): a room of one with five bots is hosted, raced and logged.
set -u
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; grep 'SMOKE|\|PERF|\|NET|\|ERROR' "$dir"/*.txt | head -30; exit 1; }
if ! unshare -n true 2>/dev/null; then
    echo "SKIP: no network namespaces here"
    exit 0
fi
unshare -n bash -c "ip link set lo up; exec \"$bin\" -headless -flat -noads -smoke -nettest -fastclock 0.02 \
    -prefs \"$dir/s.db\" -quitafter 400" > "$dir/smoke.txt" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "smoke -nettest exit code $rc"
[ "$(grep -c '^SMOKE|net Racing' "$dir/smoke.txt")" -eq 6 ] || fail "six SMOKE|net lines expected"
grep -q '^SMOKE|net done errors=0' "$dir/smoke.txt" || fail "no clean end"
# Six cars on the LAN grid, the player's among them, five of them the host's bots.
grep '^SMOKE|net Racing' "$dir/smoke.txt" | tail -n1 | grep -Eq 'ai:( [0-9]+kmh/-?[0-9]+){5}$' || fail "not five bots"
unshare -n bash -c "ip link set lo up; exec \"$bin\" -headless -flat -noads -perf -nettest -fastclock 0.02 \
    -prefs \"$dir/p.db\" -quitafter 120" > "$dir/perf.txt" 2>&1
[ "$(grep -c '^PERF|net ' "$dir/perf.txt")" -ge 6 ] || fail "the probe's LAN job did not log"
grep -q '^PERF|net done' "$dir/perf.txt" || fail "the probe's LAN job did not end"
grep '^SMOKE|net\|^PERF|net' "$dir"/*.txt | tail -n 3
echo PASS
