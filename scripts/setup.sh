#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, then builds everything into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libbrotli-dev nlohmann-json3-dev libfmt-dev
  libsqlite3-dev libpcre2-dev libicu-dev libssl-dev libnotify-dev
  desktop-file-utils shared-mime-info
  libsecret-1-dev libcurl4-openssl-dev libsodium-dev gnome-keyring dbus-daemon curl time python3
  libgtest-dev libgmock-dev libbenchmark-dev clang-format
  libx11-dev libxdamage-dev libxtst-dev xvfb xauth fonts-dejavu-core fonts-noto-color-emoji chromium chromium-driver
  unicode-data bzip2
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! command -v node >/dev/null || ! node -e 'const [a,b]=process.versions.node.split(".").map(Number);process.exit(a>20||(a===20&&b>=19)?0:1)'; then
  echo "setup: Node.js 20.19 or newer is needed to build the front end (found: $(node --version 2>/dev/null || echo none))" >&2
  exit 1
fi

if [ ! -d frontend/node_modules ] || [ frontend/package-lock.json -nt frontend/node_modules/.package-lock.json ]; then
  (cd frontend && npm ci --no-audit --no-fund)
fi

# Warnings fail the build in CI and under scripts/test.sh; a local build only shows them.
werror=OFF
if [ -n "${CI:-}" ] || [ "${KOVA_WERROR:-0}" = 1 ]; then werror=ON; fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVA_WERROR="$werror" >/dev/null
cmake --build build
