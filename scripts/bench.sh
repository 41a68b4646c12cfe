#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its figures side by side with the
# reference it is measured against.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DLANTERNA_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)"
shopt -s nullglob
for b in build/bench/*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a "$b" "$@"
  else
    "$b" "$@"
  fi
done
