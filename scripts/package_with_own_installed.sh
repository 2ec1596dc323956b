#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The native release packages made and checked (the package step's native half) on a machine
# where this project's own packages are installed: the packages a build makes must not depend
# on what the machine has. The packages of build/native are installed into a throwaway overlay
# of the root file system, in a mount namespace of its own, and the packages are made and
# checked again in there; the machine itself, this tree included, is left as it was.
#   scripts/package_with_own_installed.sh      (as root, after the native preset's package)
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "needs root, for a mount namespace and dpkg"; exit 2; }
tree=$PWD
debs=("$tree"/build/native/*.deb)
[ -f "${debs[0]}" ] || { echo "no packages in build/native: build the native preset's package first"; exit 2; }
scratch=$(mktemp -d /tmp/kq-own-installed.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# shellcheck disable=SC2016  # expanded by the shell in the namespace
unshare --mount --propagation private bash -euo pipefail -c '
  scratch=$1 tree=$2
  shift 2
  # The overlay s upper layer on a file system of its own, outside the layer below it.
  mount -t tmpfs kq-own-installed "$scratch"
  mkdir "$scratch/upper" "$scratch/work" "$scratch/root"
  mount -t overlay overlay -o lowerdir=/,upperdir="$scratch/upper",workdir="$scratch/work" \
    "$scratch/root"
  for folder in /proc /sys /dev /dev/pts /dev/shm; do mount --rbind "$folder" "$scratch/root$folder"; done
  chroot "$scratch/root" bash -euo pipefail -c "
    dpkg -i $* >/dev/null
    dpkg-query -W -f=\"installed: \\\${Package} \\\${Version}\\n\" libkqbitmapio1 libkqbitmapio-dev kqbmp python3-kqbitmapio
    cd $tree
    cmake --build --preset native --target package >build/own-installed-package.log 2>&1 ||
      { cat build/own-installed-package.log; exit 1; }
    for deb in build/native/*.deb; do echo \"made: \$(basename \$deb): \$(dpkg-deb -f \$deb Depends)\"; done
    bash tools/check-release.sh native
  "
' kq-own-installed "$scratch" "$tree" "${debs[@]}"
