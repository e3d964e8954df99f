#!/usr/bin/env bash
# A player through the real menus, by the scripted player on the headless binary at the fast clock:
# a fresh profile answers the ads question, types a name, skips the how-to, opens the race modes and
# starts a quick race that the autopilot drives to the end, then goes back to the main menu with the
# race counted. A second run starts the championship from the main card and sees the season move on.
set -u
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cat > "$dir/quick.txt" <<'SCRIPT'
# The first start on a fresh profile.
2 press HAYIR
3 field İSMİNİ YAZ
3.5 text Ayşe Çığ
4 press BAŞLA
5 press GEÇ
6 press TÜM MODLAR
7 press HIZLI YARIŞ
# The double-points offer, when the race paid points, closes by the back key first.
400 key Escape
402 press ANA MENÜ
405 quit
SCRIPT
"$bin" -headless -fastclock 0.05 -autopilot -prefs "$dir/quick.db" -input "$dir/quick.txt" -quitafter 450 \
    > "$dir/quick.log" 2>&1
rc=$?
grep -E '^(MENU|RACE|INPUT)\|' "$dir/quick.log" | grep -v '^INPUT|script'
[ $rc -eq 0 ] || fail "quick: exit code $rc"
grep -q '^MENU|screen name' "$dir/quick.log" || fail "quick: no name screen on a fresh profile"
grep -q '^MENU|screen howto' "$dir/quick.log" || fail "quick: no how-to"
grep -q '^RACE|ended .* races=1$' "$dir/quick.log" || fail "quick: the race did not end counted"
tail_screen=$(grep '^MENU|screen' "$dir/quick.log" | tail -1)
[ "$tail_screen" = "MENU|screen main" ] || fail "quick: ended on '$tail_screen', not the main menu"

cat > "$dir/league.txt" <<'SCRIPT'
2 press HAYIR
3 field İSMİNİ YAZ
3.5 text Pilot
4 press BAŞLA
5 press GEÇ
6 press BAŞLA
7 press BAŞLA
8 press YARIŞA BAŞLA
SCRIPT
echo "league run"
"$bin" -headless -fastclock 0.05 -autopilot -prefs "$dir/league.db" -input "$dir/league.txt" -quitafter 400 \
    > "$dir/league.log" 2>&1
grep -E '^(MENU|RACE|LEAGUE)\|' "$dir/league.log"
grep -q '^RACE|ended .* league=1 ' "$dir/league.log" || fail "league: no championship race ended"
grep -q '^MENU|screen league' "$dir/league.log" || fail "league: the championship screen never showed"
echo "menu play: passed"
