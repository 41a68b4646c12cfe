#!/usr/bin/env bash
# Installs the Debian 12 packages Lanterna builds, runs and tests with.
# Idempotent: apt runs only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build git ca-certificates openssl
  clang libclang-rt-14-dev
  libcurl4-openssl-dev libssl-dev rapidjson-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev libsqlite3-dev
  libcpuid-dev libudev-dev
  libzip-dev libpugixml-dev libasio-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libcanberra-dev libayatana-appindicator3-dev
  xvfb xauth dbus dbus-x11 curl
  fonts-wqy-microhei
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
