#!/usr/bin/env bash
# Installs what the tests need, builds twice (gcc with warnings as errors; clang
# with AddressSanitizer + UndefinedBehaviorSanitizer and the fuzz targets) and
# runs the whole suite in both, under a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

echo "== build (gcc, warnings as errors)"
cmake -S . -B build -G Ninja -DLANTERNA_WERROR=ON >/dev/null
cmake --build build -j"$jobs"

echo "== build (clang, AddressSanitizer + UndefinedBehaviorSanitizer, fuzz targets)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLANTERNA_SANITIZE=ON -DLANTERNA_FUZZ=ON -DLANTERNA_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"

run_suite() {
  local dir=$1
  # Each suite gets its own X display and session bus; nothing leaks into the caller's desktop.
  dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
    ctest --test-dir "$dir" -j"$jobs" --timeout 600
}

status=0
echo "== tests (gcc build)"
run_suite build || status=1

echo "== tests (sanitizer build)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_suite build-asan || status=1

exit $status
