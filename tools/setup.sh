#!/usr/bin/env bash
# Installs what building and testing kqbitmapio needs on a Debian machine: the native
# toolchain, clang with its sanitizer run-time, GoogleTest's sources, python3, pkg-config and
# script (for the tool's and the package's checks), valgrind, the 32-bit mingw-w64 cross
# compilers and 32-bit wine. Does nothing when all of it is there already.
#   tools/setup.sh          everything
#   tools/setup.sh native   only what the native build needs
set -euo pipefail

native=(cmake make g++ clang libclang-rt-14-dev googletest python3 pkg-config bsdutils valgrind)
native+=(python3-matplotlib) # the benchmark's chart (bench/report.py)
windows=(g++-mingw-w64-i686-posix wine wine32:i386)
wanted=("${native[@]}")
[ "${1:-all}" = native ] || wanted+=("${windows[@]}")

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
echo "installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
  "${missing[@]}" >/dev/null
