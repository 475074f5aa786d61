#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the game need; quiet when nothing is missing.
set -euo pipefail
packages=(
  cmake g++ make pkg-config clang
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libjpeg62-turbo-dev zlib1g-dev liblzo2-dev lzop libacl1-dev
  libsdl2-dev libsdl2-mixer-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libswresample-dev
  libgl1-mesa-dev libgl1-mesa-dri libglu1-mesa-dev mesa-utils
  xvfb xauth x11-utils xdg-utils libxtst-dev libxdamage-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
