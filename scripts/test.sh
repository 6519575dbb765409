#!/bin/sh
# Installs what is missing, builds everything and runs every test twice: in
# the ordinary build (./build, gcc) and in a clang Debug build under
# AddressSanitizer and UndefinedBehaviorSanitizer (./build-sanitize), where
# the first report stops the test that made it.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh

run_tests() {
    (cd "$1" && ctest --output-on-failure -j"$(nproc)" --timeout 600)
}

BUILD_DIR=${BUILD_DIR:-build} scripts/build.sh -DPELMIO_BUILD_TESTS=ON
run_tests "${BUILD_DIR:-build}"

SANITIZE_DIR=${SANITIZE_DIR:-build-sanitize}
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
LSAN_OPTIONS=suppressions=$(pwd)/tests/sanitizers/lsan.supp:print_suppressions=0
export ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
BUILD_DIR=$SANITIZE_DIR BUILD_TYPE=Debug \
    scripts/build.sh -DCMAKE_CXX_COMPILER=clang++ -DPELMIO_BUILD_TESTS=ON -DPELMIO_SANITIZE=ON
run_tests "$SANITIZE_DIR"
