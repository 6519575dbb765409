#!/bin/sh
# Installs the Debian 12 packages the game and its tests need, when missing.
set -eu

PACKAGES="cmake g++ clang libclang-rt-14-dev make pkg-config
qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libgl-dev
googletest libgtest-dev libgmock-dev libbenchmark-dev
fonts-liberation xvfb xauth pulseaudio pulseaudio-utils
iproute2 nftables"

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
echo "Installing:$missing"
$SUDO apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
