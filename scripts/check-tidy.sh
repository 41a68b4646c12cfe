#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over the portable core: the service client, device
# identity, the installation payload, the platform layer's portable part, the
# download engine, the demo store and the tools. Needs a configured build folder
# (compile_commands.json): scripts/check-tidy.sh [BUILD_DIR], default "build".
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/compile_commands.json" ] || { echo "check-tidy: no $build/compile_commands.json" >&2; exit 2; }

mapfile -t files < <(git ls-files 'client/service/*.cpp' 'client/device/*.cpp' 'client/install/*.cpp' \
  'client/platform/*.cpp' 'engines/download/*.cpp' 'store/*.cpp' 'tools/*.cpp' |
  grep -v -e '_test\.cpp$' -e '_fuzz\.cpp$' -e '_bench\.cpp$' -e '/testing/' -e '^client/platform/linux/')
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet >"$out" 2>/dev/null || status=1
if ((status)) || grep -qE '(warning|error):' "$out"; then
  grep -E -A3 '(warning|error):' "$out" >&2 || true
  echo "check-tidy: findings above (${#files[@]} files checked)" >&2
  exit 1
fi
echo "check-tidy: ${#files[@]} files without findings"
