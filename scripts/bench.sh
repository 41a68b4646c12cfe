#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its figures side by side with the
# reference it is measured against. Release build in a folder of its own
# (build-release), so the run and test commands' build keeps its flags.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --bench
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLANTERNA_TESTS=OFF -DLANTERNA_BENCH=ON >/dev/null
cmake --build build-release -j"$(nproc)"
shopt -s nullglob
for b in build-release/bench/*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a "$b" "$@"
  else
    "$b" "$@"
  fi
done
