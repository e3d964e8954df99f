#!/usr/bin/env bash
# The picture converter turns a raw dump into a PNG and refuses a dump of the wrong size.
set -u
tool=$(dirname "$1")/tools/rgb2png
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
head -c $((4 * 3 * 2)) /dev/zero > "$dir/a.rgb"
"$tool" "$dir/a.rgb" 4 2 > /dev/null || { echo "conversion failed"; exit 1; }
[ "$(head -c 8 "$dir/a.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || { echo "not a PNG"; exit 1; }
if "$tool" "$dir/a.rgb" 5 2 2> /dev/null; then echo "accepted a dump of the wrong size"; exit 1; fi
echo "rgb2png ok"
