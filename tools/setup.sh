#!/usr/bin/env bash
# Installs the Debian packages of tools/packages.txt (or of the lists given as arguments) that are missing.
# As root it runs apt-get; otherwise it prints the exact command and stops.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$@")
[[ ${#lists[@]} -eq 0 ]] && lists=("$here/packages.txt")
native=$(dpkg --print-architecture)
missing=()
for list in "${lists[@]}"; do
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    # With a second architecture known, a name without ":arch" lists one line per installed
    # architecture: it is there when the native one (or an architecture-independent one) is.
    want=$pkg
    [[ "$pkg" == *:* ]] || want="$pkg $pkg:$native"
    installed=$(dpkg-query -W -f='${binary:Package} ${Status}\n' "$pkg" 2>/dev/null |
      awk -v want=" $want " '$2 " " $3 " " $4 == "install ok installed" && index(want, " " $1 " ") { print "yes"; exit }' || true)
    [[ "$installed" == yes ]] || missing+=("$pkg")
  done < "$list"
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
cmd="apt-get install -y --no-install-recommends ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages. Run this, then try again:"
  for pkg in "${missing[@]}"; do
    [[ "$pkg" == *:* ]] && echo "  sudo dpkg --add-architecture ${pkg##*:}" && break
  done
  echo "  sudo apt-get update && sudo $cmd"
  exit 1
fi
echo "Installing: ${missing[*]}"
# An ":arm64" package needs the architecture known to dpkg before the package lists are read.
for pkg in "${missing[@]}"; do
  if [[ "$pkg" == *:* ]]; then
    arch=${pkg##*:}
    dpkg --print-foreign-architectures | grep -qx "$arch" || dpkg --add-architecture "$arch"
  fi
done
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# Another install on the machine holds dpkg's lock for a while: wait for it rather than fail.
$cmd -o DPkg::Lock::Timeout=600
