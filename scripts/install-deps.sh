#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Velmofax need, when any
# is missing. Runs apt-get only when there is something to install.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git clang-format ccache
    clang libclang-rt-14-dev
    libicu-dev
    libsqlite3-dev libphonenumber-dev libxlsxwriter-dev sqlite3 python3-openpyxl
    libpq-dev postgresql
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    qt6-base-dev qt6-webengine-dev qt6-svg-dev qt6-translations-l10n libgl-dev libxkbcommon-dev
    xvfb xauth fonts-wqy-zenhei time
    dpkg-dev file lintian appstream bash-completion man-db groff-base procps
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0

echo "Installing: ${missing[*]}" >&2
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
