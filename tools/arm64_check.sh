#!/usr/bin/env bash
# The arm64 build under qemu user emulation, beside the x86-64 build:
#   1. the unit tests that need no GL (the native build names the GL ones: run with no EGL vendor,
#      they are the ones that fail), in one shard a core;
#   2. a headless 21-car race on both builds: the RACE| lines side by side, and the simulation rate
#      (simulated seconds per CPU second) of each.
# Usage: arm64_check.sh HOST_BUILD ARM64_BUILD [--race-only|--tests-only] [--quick]
# --quick runs the lap of ten computer cars on one stage instead of all twenty: under the emulator
# those twenty tests are 94 % of the tests' time.
# ARM64_CHECK_KEEP=DIR keeps the logs (each shard's JSON report holds every test's time).
set -uo pipefail
host=${1:?host build folder}
arm=${2:?arm64 build folder}
what=all
quick=0
for arg in "${@:3}"; do
  case $arg in
    --quick) quick=1 ;;
    --race-only | --tests-only) what=$arg ;;
    *) echo "unknown option $arg"; exit 2 ;;
  esac
done
qemu=$(command -v qemu-aarch64-static || command -v qemu-aarch64) || { echo "no qemu-aarch64"; exit 1; }
run_arm() { "$qemu" -L / "$@"; }
work=$(mktemp -d)
keep() { [[ -n "${ARM64_CHECK_KEEP:-}" ]] && mkdir -p "$ARM64_CHECK_KEEP" && cp -r "$work"/. "$ARM64_CHECK_KEEP"/; rm -rf "$work"; }
trap keep EXIT
jobs=${JOBS:-$(nproc)}
status=0
# No EGL vendor: a test that wants GL fails at once instead of running Mesa under the emulator.
export __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/egl_vendor.json
export ALSOFT_DRIVERS=null

if [[ "$what" != --race-only ]]; then
  echo "== unit tests under qemu-aarch64 (no GL)"
  "$host/tests/karvelo_tests" --gtest_brief=1 > "$work/nogl.txt" 2>&1
  sed -n 's/^\[  FAILED  \] \([^ ,]*\).*/\1/p' "$work/nogl.txt" | sort -u > "$work/gl_tests.txt"
  if ! grep -q '^\[  PASSED  \]' "$work/nogl.txt"; then
    echo "FAIL: the native test run without GL did not finish; cannot tell the GL tests apart"
    tail -5 "$work/nogl.txt"
    exit 1
  fi
  ngl=$(wc -l < "$work/gl_tests.txt")
  if ((quick)); then
    "$host/tests/karvelo_tests" --gtest_list_tests | awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }' |
      grep '^EveryStage/StageLaps\.' | grep -v '/kum$' >> "$work/gl_tests.txt"
  fi
  filter="-$(paste -sd: "$work/gl_tests.txt")"
  start=$SECONDS
  for ((i = 0; i < jobs; ++i)); do
    GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$i run_arm "$arm/tests/karvelo_tests" --gtest_brief=1 \
      "--gtest_filter=$filter" "--gtest_output=json:$work/shard$i.json" > "$work/shard$i.txt" 2>&1 &
  done
  wait
  secs=$((SECONDS - start))
  passed=0
  failed=0
  for ((i = 0; i < jobs; ++i)); do
    p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$work/shard$i.txt")
    f=$(grep -c '^\[  FAILED  \] [^0-9]' "$work/shard$i.txt")
    if [[ -z "$p" ]]; then
      echo "FAIL: shard $i did not finish:"
      tail -20 "$work/shard$i.txt"
      status=1
      p=0
    fi
    passed=$((passed + p))
    failed=$((failed + f))
    grep '^\[  FAILED  \] [^0-9]' "$work/shard$i.txt"
  done
  skipped=$(($(wc -l < "$work/gl_tests.txt") - ngl))
  printf 'arm64 unit tests: %d passed, %d failed; left out: %d that need GL, %d stage laps (--quick); %d s on %d shards\n' \
    "$passed" "$failed" "$ngl" "$skipped" "$secs" "$jobs"
  [[ $failed -eq 0 ]] || status=1
fi

if [[ "$what" != --tests-only ]]; then
  echo "== a headless 21-car race, one lap of the flat ring, on both builds"
  race=(-headless -flat -race 0,1,20,1,0,1 -autopilot -fastclock 0.01 -seed 1 -quitafter 100)
  # run_race NAME CMD...: its log in $work/NAME.log, its CPU seconds (user + system) in $work/NAME.cpu.
  run_race() {
    local name=$1 rc TIMEFORMAT='%U %S'
    shift
    { time "$@" "${race[@]}" -prefs "$work/$name.db" > "$work/$name.log" 2>&1; } 2> "$work/$name.time"
    rc=$?
    [[ $rc -eq 0 ]] || { echo "FAIL: the $name race exited with $rc"; status=1; }
    awk '{ printf "%.2f", $1 + $2 }' "$work/$name.time" > "$work/$name.cpu"
  }
  run_race x86 "$host/karvelo"
  run_race arm64 run_arm "$arm/karvelo"
  x86_cpu=$(cat "$work/x86.cpu")
  arm_cpu=$(cat "$work/arm64.cpu")
  grep '^RACE|' "$work/x86.log" > "$work/x86.race"
  grep '^RACE|' "$work/arm64.log" > "$work/arm64.race"
  [[ -s "$work/x86.race" && -s "$work/arm64.race" ]] || { echo "FAIL: a race did not finish"; status=1; }
  echo "x86-64:"
  sed 's/^/  /' "$work/x86.race"
  echo "arm64 under qemu:"
  sed 's/^/  /' "$work/arm64.race"
  if cmp -s "$work/x86.race" "$work/arm64.race"; then
    echo "race: the same on both"
  else
    echo "race: the RACE| lines differ (see docs/ARM64.md for why the computer cars' places may)"
    # The player's place, time and best lap come from our own code on the autopilot's line.
    for f in pos time best; do
      a=$(sed -n "s/^RACE|finished .*$f=\([^ ]*\).*/\1/p" "$work/x86.race")
      b=$(sed -n "s/^RACE|finished .*$f=\([^ ]*\).*/\1/p" "$work/arm64.race")
      [[ "$a" == "$b" ]] || echo "  the player's $f: $a on x86-64, $b on arm64"
    done
  fi
  awk -v x="$x86_cpu" -v a="$arm_cpu" 'BEGIN { printf "simulation rate: x86-64 %.1f, arm64 under qemu %.2f simulated s per CPU s (100 s simulated in %.2f and %.2f CPU s: %.0f times slower)\n", 100 / x, 100 / a, x, a, a / x }'
fi
exit $status
