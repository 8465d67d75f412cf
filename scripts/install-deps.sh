#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need. Idempotent; runs
# apt-get only when something is missing. Needs root (or sudo).
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  libboost-json1.81-dev libbrotli-dev brotli libicu-dev libpng-dev
  libgtk-4-dev libwebkitgtk-6.0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # run
  libwebkitgtk-6.0-4 glib-networking ca-certificates
  # tests and the headless run
  xvfb xauth dbus dbus-x11 xdotool imagemagick openssl python3 dpkg-dev desktop-file-utils
  # window queries under a window manager (xwininfo, xprop, xdpyinfo are in x11-utils)
  openbox x11-utils
  # type-checks the page API declarations (tsc)
  node-typescript
  # the fuzz targets (libFuzzer comes with clang's runtime libraries)
  clang-19 libclang-rt-19-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
