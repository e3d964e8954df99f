#!/usr/bin/env bash
# Two game processes meet through the LAN screens, each in its own network namespace on one bridge (see
# tests/lan_netns.sh: nothing leaves the machine). A scripted player on the first opens a room from the
# host set-up; the second finds it by its beacon on the join screen and presses its row; both reach the
# lobby, the host starts, both race, and the host pauses without stopping the race; a second player on
# the host's phone finds the game port taken and is told so. Real clock: the
# session's timers run on each phone's own clock.
# LAN_SHOTS=DIR draws offscreen at 1920x1080 instead and leaves pictures of every step in DIR.
set -u
bin=$1
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$(mktemp -d)
fail() { echo "FAIL: $*"; for f in "$dir"/*.log; do echo "== $f"; grep -E '^(LAN|MENU|INPUT|ERROR|WARN|NET)' "$f" | head -60; done; exit 1; }
if ! unshare -n true 2>/dev/null || ! command -v ip >/dev/null; then
    echo "SKIP: no network namespaces here"
    exit 0
fi
source "$here/lan_netns.sh"
lan_up 2 || fail "could not make the namespaces"
trap 'lan_down; rm -rf "$dir"' EXIT

shots=${LAN_SHOTS:-}
mode=(-headless)
hold=32  # seconds the room stays open: drawing, every step takes longer
if [ -n "$shots" ]; then
    hold=50
    mkdir -p "$shots"
    shots=$(cd "$shots" && pwd)
    mode=(-offscreen -res 1920x1080)
fi
# A picture step, only when pictures are asked for.
shot() { [ -n "$shots" ] && echo "$1 shot $shots/$2.png"; }
stage='KUM VADİSİ'  # stage 0, where the set-up starts

# The first start of a fresh profile (no ads, so no ads question), to the LAN menu: the name, the
# how-to, the race modes. Every step waits for its screen: three phones drawing on one machine may be
# slow, and a press on a screen not yet shown would end the run.
first_start() {
    cat <<SCRIPT
1 wait BAŞLA 30
1 field İSMİNİ YAZ
1 text $1
1 wait BAŞLA 10
1 press BAŞLA
1 wait GEÇ 20
1 press GEÇ
1 wait TÜM MODLAR 20
1 press TÜM MODLAR
1 wait ÇOK OYUNCULU 20
1 press ÇOK OYUNCULU
1 wait ODA KUR 20
SCRIPT
}

{
    first_start Derya
    shot 1 lan_menu
    echo "1 press ODA KUR"
    echo "1 wait ODAYI AÇ ▶ 20"
    shot 1 lan_setup
    echo "1 press ODAYI AÇ ▶"
    # The button reads "EN AZ 2 KİŞİ GEREK" until the second phone is in.
    echo "1 wait YARIŞI BAŞLAT 40"
    shot 1 lan_lobby_host
    echo "1 press YARIŞI BAŞLAT"
    # In the race: the HUD's pause button, a look, and back.
    echo "1 wait KAM 40"
    echo "1 tap 914 50"
    echo "1 wait DEVAM 10"
    shot 1 lan_pause
    echo "1 key Escape"
    echo "1 wait KAM 10"
    # The room stays open until the second player on this phone has tried to open one.
    echo "$hold quit"
} > "$dir/host.txt"

{
    first_start Kaan
    echo "1 press ODAYA KATIL"
    echo "1 wait DERYA   ·   1/5   ·   $stage 40"
    shot 1 lan_join
    echo "1 press DERYA   ·   1/5   ·   $stage"
    echo "1 wait < 10"
    shot 1 lan_lobby_client
    # The host starts: this phone races too.
    echo "1 wait KAM 60"
    echo "30 quit"
} > "$dir/join.txt"

# A second player on the host's own phone cannot open a room there (the game port is taken): the LAN
# menu says so. It starts once the first room is open.
{
    first_start Emre
    echo "1 press ODA KUR"
    echo "1 wait ODAYI AÇ ▶ 20"
    echo "1 press ODAYI AÇ ▶"
    echo "1 wait ODAYA KATIL 20"
    shot 1 lan_menu_failed
    echo "1 quit"
} > "$dir/busy.txt"

common=("${mode[@]}" -flat -noads -autopilot -quitafter 55)
lan_run 0 "$bin" "${common[@]}" -prefs "$dir/host.db" -input "$dir/host.txt" > "$dir/host.log" 2>&1 &
host=$!
sleep 1
lan_run 1 "$bin" "${common[@]}" -prefs "$dir/join.db" -input "$dir/join.txt" > "$dir/join.log" 2>&1 &
join=$!
for ((i = 0; i < 600; i++)); do grep -q '^MENU|screen netlobby' "$dir/host.log" && break; sleep 0.1; done
lan_run 0 "$bin" "${common[@]}" -prefs "$dir/busy.db" -input "$dir/busy.txt" > "$dir/busy.log" 2>&1 &
busy=$!
wait $host; rc_host=$?
wait $join; rc_join=$?
wait $busy; rc_busy=$?
[ $rc_host -eq 0 ] || fail "the host exited with $rc_host"
[ $rc_join -eq 0 ] || fail "the joining phone exited with $rc_join"
[ $rc_busy -eq 0 ] || fail "the second player on the host's phone exited with $rc_busy"
grep -q '^WARN NET|host failed' "$dir/busy.log" || fail "a second room on one phone did not fail"
[ "$(grep '^MENU|screen' "$dir/busy.log" | grep -A1 'screen free' | tail -1)" = "MENU|screen netmenu" ] ||
    fail "a room that could not open did not lead back to the LAN menu"

for side in host join; do
    grep -q '^ERROR' "$dir/$side.log" && fail "$side logged errors"
    grep -q '^MENU|screen netlobby' "$dir/$side.log" || fail "$side never reached the lobby"
    # The HUD's camera button is up only in a race.
    grep -q '"KAM" is on screen' "$dir/$side.log" || fail "$side never raced"
done
grep -q '^MENU|screen free' "$dir/host.log" || fail "the host did not set the room up"
grep -q "^LAN|joining $(lan_ip 0) from the join screen" "$dir/join.log" || fail "no join from the room's row"
grep -q '^MENU|screen netjoin' "$dir/join.log" || fail "the join screen never showed"
grep -q '^MENU|screen pause' "$dir/host.log" || fail "the host's pause screen never showed"
grep -E '^MENU|^INPUT' "$dir/host.log" | grep -v '^INPUT|script'
grep -E '^MENU|^INPUT' "$dir/join.log" | grep -v '^INPUT|script'
[ -n "$shots" ] && ls "$shots"/lan_*.png
echo "PASS"
