#!/usr/bin/env bash
# Race run: builds the download engine's tests and the service tests with clang and
# ThreadSanitizer in build-tsan/ (LANTERNA_TSAN) and runs them under a virtual X
# display and a private session bus. Not part of scripts/test.sh; run it when
# touching threads in engines/download or client/service.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${LANTERNA_TSAN_DIR:-build-tsan}
jobs=${LANTERNA_JOBS:-$(nproc)}
targets=(xldl_test xldl_parts_test service_test service_store_test)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLANTERNA_TSAN=ON -DLANTERNA_TESTS=ON -DLANTERNA_BENCH=OFF >/dev/null
# The engine test loads Thunder/xldl.so at run time; build everything it needs.
cmake --build "$build" -j"$jobs" --target xldl "${targets[@]}"

# Each test program runs whole, in its own private home (as the suite runs them),
# from its build folder; every race report goes to the log beside it.
export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:exitcode=66"
status=0
for target in "${targets[@]}"; do
  exe=$(find "$build" -name "$target" -type f -perm -u+x | head -n 1)
  log=$build/$target.tsan.log
  echo "== $target"
  (cd "$(dirname "$exe")" &&
    "$OLDPWD/cmake/run-isolated.sh" dbus-run-session -- \
      xvfb-run -a -s "-screen 0 1600x1000x24" "./$target") >"$log" 2>&1 || {
    echo "   failed (status $?), see $log"
    status=1
  }
  races=$(grep -c "WARNING: ThreadSanitizer" "$log" || true)
  echo "   $races ThreadSanitizer report(s); $(grep -E '^\[  (PASSED|FAILED)  \]' "$log" | tr '\n' ' ')"
done
exit $status
