#!/usr/bin/env bash
# Installs what building and running Lanterna needs, builds the client's
# distributable and the demo store (nothing else), starts the store on loopback and
# runs the client against it (the client's compiled defaults point at this store).
# Ctrl+C ends everything this script started.
#
# The build folder (LANTERNA_BUILD_DIR, default build) is the one the test command
# builds in, with the same flags: running the tests afterwards compiles none of
# this again.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${LANTERNA_BUILD_DIR:-build}

say() { echo "run: $*"; }

say "installing packages (those missing for building and running; scripts/install-deps.sh)"
bash scripts/install-deps.sh

say "configuring $build/"
cmake -S . -B "$build" -G Ninja -DLANTERNA_WERROR=ON -DLANTERNA_TESTS=OFF -DLANTERNA_BENCH=OFF

say "building the client's package and the demo store in $build/ (a first build takes about 3 minutes on 2 idle cores)"
cmake --build "$build" --target lanterna_package lanterna-store -j"$(nproc)"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

data_home=${XDG_DATA_HOME:-$HOME/.local/share}
ca_file=$data_home/lanterna-demo-store/ca.pem
store_up() { curl -s -o /dev/null --cacert "$ca_file" https://127.0.0.1:47443/getfiles; }

if store_up; then
  say "a demo store already answers at https://127.0.0.1:47443; using it"
else
  say "starting the demo store ($build/store/lanterna-store)"
  "$build/store/lanterna-store" &
  pids+=($!)
  for _ in $(seq 100); do
    store_up && break
    sleep 0.1
  done
  store_up || { say "the demo store did not start" >&2; exit 1; }
fi

if [ -z "${DISPLAY:-}" ]; then
  say "no display found; the client runs under Xvfb (a virtual X display, nothing appears on screen)"
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
  done
  DISPLAY=":$(tr -d '[:space:]' <"$display_file")"
  export DISPLAY
  rm -f "$display_file"
fi

# The distributable installs itself into the install folder, starts the installed
# copy and ends; the installed copy is the client the user then lives with.
installed=$data_home/Lanterna3/Lanterna3
say "starting the client ($build/package/Lanterna3 installs itself into $data_home/Lanterna3 and starts from there)"
"$build/package/Lanterna3" || { say "the client ended with $?" >&2; exit 1; }
say "Lanterna runs from $installed; its interface is in Chinese (demo sign-in: demo-member / lantern-demo)"
sleep 1
while pgrep -f -x "$installed( .*)?" >/dev/null 2>&1; do
  sleep 1
done
