#!/usr/bin/env bash
# Installs the Debian packages the project needs, where they are missing.
# Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(
  # build
  cmake make g++ pkg-config
  # the window
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # tests: GoogleTest, OpenSSL as the oracle, the published vectors, a display for the window
  googletest libgtest-dev libssl-dev openssl python3-cryptography-vectors librust-hmac-dev
  xvfb xauth xdotool fonts-dejavu-core
  # benchmarks and their peers
  libbenchmark-dev rhash coreutils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "install-deps: these packages are missing and neither root nor sudo is at hand: ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
