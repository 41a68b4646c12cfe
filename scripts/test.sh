#!/usr/bin/env bash
# Installs what the tests need, builds twice (gcc with warnings as errors; clang
# with AddressSanitizer + UndefinedBehaviorSanitizer and the fuzz targets), checks
# the style (clang-format, clang-tidy) and runs the whole suite in both builds,
# under a virtual X display. Each test runs with
# HOME, the XDG folders and TMPDIR of its own (cmake/run-isolated.sh); afterwards
# anything left in HOME or the temporary folder is listed and fails the run.
#
# The gcc build is the folder the run command builds in (LANTERNA_BUILD_DIR,
# default build), with the same flags: what scripts/run.sh built is not compiled
# again.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${LANTERNA_BUILD_DIR:-build}
build_asan=${build}-asan

bash scripts/install-deps.sh --tests

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

echo "== build (gcc, warnings as errors; $build/)"
cmake -S . -B "$build" -G Ninja -DLANTERNA_WERROR=ON -DLANTERNA_TESTS=ON -DLANTERNA_BENCH=ON >/dev/null
cmake --build "$build" -j"$jobs"

status=0
echo "== style (clang-format over the tree, clang-tidy over the portable core)"
bash scripts/check-format.sh || status=1
bash scripts/check-tidy.sh "$build" || status=1

echo "== build (clang, AddressSanitizer + UndefinedBehaviorSanitizer, fuzz targets; $build_asan/)"
cmake -S . -B "$build_asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLANTERNA_SANITIZE=ON -DLANTERNA_FUZZ=ON -DLANTERNA_TESTS=ON -DLANTERNA_BENCH=OFF >/dev/null
cmake --build "$build_asan" -j"$jobs"

# What the suites may leave behind is looked for at the top of HOME, all through
# the XDG folders in it (but the compiler cache) and at the top of the temporary
# folder.
real_tmp=${TMPDIR:-/tmp}
home_listing() {
  {
    find "$HOME" -mindepth 1 -maxdepth 1
    for dir in "$HOME/.local" "$HOME/.cache" "$HOME/.config"; do
      if [ -d "$dir" ]; then find "$dir" -xdev -path "$HOME/.cache/ccache" -prune -o -print; fi
    done
  } 2>/dev/null | LC_ALL=C sort -u || true
}
tmp_listing() { find "$real_tmp" -mindepth 1 -maxdepth 1 2>/dev/null | LC_ALL=C sort || true; }
home_before=$(home_listing)
tmp_before=$(tmp_listing)

run_suite() {
  # A test that fails gets a second try (every failure is still printed); a
  # fault fails both. Each suite gets its own X display and session bus, run in a private home too
  # (nothing leaks into the caller's desktop); each test's own folder is made in
  # the suite's TMPDIR and must be gone when the suite ends.
  cmake/run-isolated.sh --check-tmp dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
    ctest --test-dir "$1" -j"$jobs" --timeout 600 --repeat until-pass:2 || status=1
}

echo "== tests (gcc build)"
run_suite "$build"

echo "== tests (sanitizer build)"
# strspn and strcspn are not wrapped: our code calls neither, and GTK's CSS parser
# calls them once per token on the rest of the theme text, which the wrapper would
# measure each time (about a second of every windowed test process).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:intercept_strspn=0"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_suite "$build_asan"

# New entries that are still there a moment later (others' short-lived files pass).
left_since() {
  local before=$1 list=$2 first
  first=$(LC_ALL=C comm -13 <(echo "$before") <($list))
  [ -z "$first" ] && return 0
  sleep 3
  LC_ALL=C comm -12 <(echo "$first") <(LC_ALL=C comm -13 <(echo "$before") <($list))
}
left_home=$(left_since "$home_before" home_listing)
left_tmp=$(left_since "$tmp_before" tmp_listing)
if [ -n "$left_home$left_tmp" ]; then
  echo "== left behind by the tests:"
  [ -n "$left_home" ] && echo "$left_home"
  [ -n "$left_tmp" ] && echo "$left_tmp"
  status=1
else
  echo "== nothing left in $HOME or $real_tmp"
fi

exit $status
