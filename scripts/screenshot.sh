#!/bin/sh
# Makes docs/pelmio.png, the README's picture of the game, anew: builds the
# game with its tests (into ./build, or $BUILD_DIR) and photographs the real
# window on an Xvfb server of its own. Run it again when the look changes.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
BUILD_DIR=$BUILD_DIR scripts/build.sh -DPELMIO_BUILD_TESTS=ON >/dev/null
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
    "$BUILD_DIR/bin/readme_screenshot" docs/pelmio.png
echo "docs/pelmio.png"
