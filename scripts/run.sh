#!/usr/bin/env bash
# Installs what Lanterna needs, builds it, starts the bundled demo store on
# loopback and runs the client against it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$(nproc)"

store=build/store/lanterna-store
if [ ! -x "$store" ]; then
  echo "run: the demo store is not built" >&2
  exit 1
fi
"$store" &
store_pid=$!
trap 'kill $store_pid 2>/dev/null || true' EXIT
# The store prints its address once it listens; give it a moment to create its CA.
for _ in $(seq 50); do
  curl -s -o /dev/null --cacert "${XDG_DATA_HOME:-$HOME/.local/share}/lanterna-demo-store/ca.pem" \
    https://127.0.0.1:47443/ && break
  sleep 0.2
done

client=build/package/Lanterna3
[ -x "$client" ] || client=build/dist/Lanterna3
if [ ! -x "$client" ]; then
  echo "run: the client is not built yet; the demo store runs at https://127.0.0.1:47443 (Ctrl+C ends it)"
  wait $store_pid
  exit 0
fi

if [ -z "${DISPLAY:-}" ]; then
  echo "run: no display found; running the client under Xvfb (a virtual X display)"
  exec_client=(xvfb-run -a -s "-screen 0 1600x1000x24" "$client")
else
  exec_client=("$client")
fi
"${exec_client[@]}"
