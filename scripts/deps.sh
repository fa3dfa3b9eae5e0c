#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when any is missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libpng-dev libjpeg-dev
  libfontconfig-dev fonts-dejavu-core
  libcurl4-openssl-dev libssl-dev openssl ca-certificates
  libsimdjson-dev libcpp-httplib-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgl1-mesa-dri libegl-mesa0 libclang-rt-14-dev
  python3
  sqlite3 libsqlite3-dev libsystemd-dev dbus dbus-daemon python3-dbusmock
  xvfb xfonts-base x11-utils
  desktop-file-utils appstream dpkg-dev
)
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages (${missing[*]}); run as root or install them first." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
