#!/bin/sh
# Installs what is missing, builds everything and runs every test.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh -DPELMIO_BUILD_TESTS=ON
cd "${BUILD_DIR:-build}"
# The network tests measure drops and migrations against real timeouts; on
# a loaded machine a test that fails is run once more before it counts.
ctest --output-on-failure -j"$(nproc)" --timeout 600 --repeat until-pass:2
