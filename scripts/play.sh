#!/bin/sh
# Installs what is missing, builds and starts the game.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh -DPELMIO_BUILD_TESTS=OFF
exec "${BUILD_DIR:-build}/bin/pelmio"
