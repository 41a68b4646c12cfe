#!/usr/bin/env bash
# Installs the Debian 12 packages Lanterna needs.
#
#   install-deps.sh            building and running the client and the demo store
#   install-deps.sh --tests    that, plus what the tests add
#   install-deps.sh --bench    that, plus what the benchmarks add
#   install-deps.sh --list [--tests|--bench]   prints the package names only
#
# Idempotent: apt runs only when something is missing.
set -euo pipefail

# Building and running the client and the demo store.
run_packages=(
  build-essential cmake pkg-config ninja-build ca-certificates
  libcurl4-openssl-dev libssl-dev rapidjson-dev zlib1g-dev libdeflate-dev
  libcpp-httplib-dev libsqlite3-dev
  libcpuid-dev libudev-dev
  libzip-dev libpugixml-dev libasio-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libcanberra-dev libayatana-appindicator3-dev
  # The client's windows on a virtual display when there is none, its session bus
  # (started with the display), the accessibility bus its windows are reachable
  # through, curl to see the demo store answer.
  xvfb dbus dbus-x11 at-spi2-core curl
  # The client's interface is in Chinese.
  fonts-wqy-microhei
)
# What only the tests add: clang with the sanitizer and libFuzzer runtimes,
# clang-format and clang-tidy for the style checks, GoogleTest, Google Benchmark
# (the test build keeps the benchmarks compiling),
# xauth for xvfb-run.
test_packages=(clang libclang-rt-14-dev clang-format clang-tidy libgtest-dev libgmock-dev libbenchmark-dev xauth libxtst-dev)
bench_packages=(libbenchmark-dev xauth)

list_only=0
packages=("${run_packages[@]}")
for arg in "$@"; do
  case $arg in
    --tests) packages+=("${test_packages[@]}") ;;
    --bench) packages+=("${bench_packages[@]}") ;;
    --list) list_only=1 ;;
    *)
      echo "usage: install-deps.sh [--tests] [--bench] [--list]" >&2
      exit 2
      ;;
  esac
done
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | awk '!seen[$0]++')

if ((list_only)); then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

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
# dpkg does not wait for each unpacked file to reach the disk (a machine that loses
# power while setting up is set up again anyway; on a fresh machine this takes about
# a quarter off the unpacking) and draws no progress bar.
apt_options=(-o Dpkg::Use-Pty=0 -o "Dpkg::Options::=--force-unsafe-io")
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${apt_options[@]}" "${missing[@]}"
