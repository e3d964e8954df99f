#!/usr/bin/env bash
# The save survives a full disk. The store lives on a small file system of its own (tmpfs in a private
# mount namespace, made and removed here); it is filled during one race, the game is started on it
# while it is still full, it is freed during that game's race, and every race that was committed
# before is still counted afterwards. Needs root for the mount; without it the test says so and skips.
set -u
bin=$1
if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
  echo "SKIP: the full-disk test needs root and mount namespaces (unshare -m) for its small file system"
  exit 0
fi
if [ -z "${KARVELO_IN_NAMESPACE:-}" ]; then
  KARVELO_IN_NAMESPACE=1 exec unshare -m --propagation private bash "$0" "$@"
fi

dir=$(mktemp -d)
disk=$dir/disk
mkdir -p "$disk"
mount -t tmpfs -o size=4m tmpfs "$disk" || { echo "FAIL: cannot mount a tmpfs"; exit 1; }
trap 'umount "$disk" 2>/dev/null; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
db=$disk/prefs.db

# One game: a one-lap race alone on the flat stage, slow enough on the clock that the disk can be
# filled or freed while it runs (at the first FPS line of the race). Its log goes to $dir/$1.txt.
start() {
  "$bin" -headless -flat -autopilot -fastclock 0.002 -quitafter 2000 -prefs "$db" -race 0,1,0,2,0,1 \
    > "$dir/$1.txt" 2>&1 &
  pid=$!
}
when_racing() {
  for _ in $(seq 1 500); do
    grep -q 'state=Race' "$dir/$1.txt" && return 0
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.02
  done
}
finish() {
  wait "$pid"
  local rc=$?
  grep -E '^(RACE|profile|[A-Z]+ PREFS)|PREFS\|' "$dir/$1.txt" | cut -c1-200
  [ $rc -eq 0 ] || fail "$1: exit code $rc"
  grep -q '^RACE|finished' "$dir/$1.txt" || fail "$1: the race never finished"
}
races() { sed -n 's/^RACE|profile races=\([0-9]*\).*/\1/p' "$dir/$1.txt"; }
fill() { dd if=/dev/zero of="$disk/filler" bs=64k > /dev/null 2>&1; sync; }
aside() { ls "$disk" | grep -c 'damaged' ; }

echo "== a race on a healthy disk"
start healthy; finish healthy
[ "$(races healthy)" = 1 ] || fail "the first race is not counted"

echo "== the disk fills during the next race"
start filled; when_racing filled; fill; finish filled
grep -q 'PREFS|' "$dir/filled.txt" || echo "(the race was saved before the disk filled)"
[ "$(aside)" = 0 ] || fail "the store was moved aside on a full disk"

rm -f "$disk/filler"
# The race of the filled game was saved only if its store said nothing, or said it caught up later.
saved=$(races filled)
if grep -q 'PREFS|' "$dir/filled.txt" && ! grep -q 'saved .* change(s) held since' "$dir/filled.txt"; then
  saved=1
fi

echo "== space is back"
start freed; finish freed
grep -q 'PREFS|' "$dir/freed.txt" && fail "the store complains after space came back"
saved=$((saved + 1))
[ "$(races freed)" = $saved ] || fail "$(races freed) races are counted, not $saved"
ls "$disk" | grep -q -- '-wal$' && fail "the store was not closed cleanly"

echo "== a game started on a full disk; space comes back during its race"
fill
start reopened; when_racing reopened; rm -f "$disk/filler"; finish reopened
[ "$(aside)" = 0 ] || fail "the store was moved aside on a full disk"
grep -q 'damaged\|fresh store' "$dir/reopened.txt" && fail "a good store on a full disk was called damaged"
saved=$((saved + 1))
[ "$(races reopened)" = $saved ] ||
  fail "the game on the full disk counted $(races reopened) races: it did not read the $((saved - 1)) saved"

echo "== the next game"
start after; finish after
grep -q 'PREFS|' "$dir/after.txt" && fail "the store complains after space came back"
saved=$((saved + 1))
[ "$(races after)" = $saved ] || fail "$(races after) races are counted, not $saved"
echo "full disk ok: $(races after) races counted"
