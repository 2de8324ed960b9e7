#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need. Idempotent and quiet.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ccache
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-httpserver-dev qt6-tools-dev qt6-tools-dev-tools
  libqt6opengl6-dev libqt6svg6 qt6-qpa-plugins libgl-dev libegl-dev
  qcoro-qt6-dev
  libmpv-dev libmpv2
  libqrencode-dev libssl-dev libsimdjson-dev zlib1g-dev libuchardet-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
  fonts-roboto fonts-roboto-unhinted fonts-material-design-icons-iconfont fonts-wqy-microhei
  ffmpeg xvfb xauth openbox x11-utils xdotool imagemagick zbar-tools
  dbus-x11 dbus-daemon mesa-utils libgl1-mesa-dri
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
