#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need; safe to run again.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git ccache mold
    libcurl4-openssl-dev libpugixml-dev libssl-dev libsqlite3-dev libfmt-dev
    libgtest-dev libgmock-dev
    qt6-base-dev libgl1-mesa-dev
    python3 openssl p7zip-full cron xvfb xauth xdg-utils
    debhelper help2man lintian
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
