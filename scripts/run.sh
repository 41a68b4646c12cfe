#!/usr/bin/env bash
# Installs what Lanterna needs, builds it, starts the bundled demo store on
# loopback and runs the client against it (the client's compiled defaults point
# at this store). Ctrl+C ends everything this script started.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$(nproc)"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

data_home=${XDG_DATA_HOME:-$HOME/.local/share}
ca_file=$data_home/lanterna-demo-store/ca.pem
store_up() { curl -s -o /dev/null --cacert "$ca_file" https://127.0.0.1:47443/getfiles; }

if store_up; then
  echo "run: a demo store already answers at https://127.0.0.1:47443; using it"
else
  build/store/lanterna-store &
  pids+=($!)
  for _ in $(seq 100); do
    store_up && break
    sleep 0.1
  done
  store_up || { echo "run: the demo store did not start" >&2; exit 1; }
fi

if [ -z "${DISPLAY:-}" ]; then
  echo "run: no display found; the client runs under Xvfb (a virtual X display, nothing appears on screen)"
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
  done
  export DISPLAY=":$(tr -d '[:space:]' <"$display_file")"
  rm -f "$display_file"
fi

# The distributable installs itself into the install folder, starts the installed
# copy and ends; the installed copy is the client the user then lives with.
installed=$data_home/Lanterna3/Lanterna3
build/package/Lanterna3 || { echo "run: the client ended with $?" >&2; exit 1; }
echo "run: Lanterna runs from $installed (demo sign-in: demo-member / lantern-demo)"
sleep 1
while pgrep -f -x "$installed( .*)?" >/dev/null 2>&1; do
  sleep 1
done
