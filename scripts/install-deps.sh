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
  # fuzzing: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # benchmarks and their peers
  libbenchmark-dev rhash coreutils
  # the byte-order tests: a cross compiler for a big-endian machine (s390x) and its emulator
  g++-s390x-linux-gnu qemu-user
  # static analysis and format (make lint, make format-check)
  clang-tidy clang-format cppcheck
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# qemu-user 8 or later emulates the SHA instructions (-cpu max), so the SHA-NI engine's tests
# also run on machines without them; Debian 12 itself ships 7.2, so it comes from backports.
need_qemu=false
if [ "$(dpkg --print-architecture 2>/dev/null)" = amd64 ] &&
   grep -qs '^VERSION_CODENAME=bookworm$' /etc/os-release; then
  qemu_major=$(qemu-x86_64 --version 2>/dev/null | sed -n 's/.*version \([0-9][0-9]*\)\..*/\1/p' | head -n 1)
  if [ -z "$qemu_major" ] || [ "$qemu_major" -lt 8 ]; then
    need_qemu=true
  fi
fi

[ ${#missing[@]} -eq 0 ] && [ "$need_qemu" = false ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "install-deps: these packages are missing and neither root nor sudo is at hand: ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if [ "$need_qemu" = true ] &&
   ! grep -rqsE '^(deb .*|Suites:.*)bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "install-deps: adding bookworm-backports for qemu-user"
  echo 'deb http://deb.debian.org/debian bookworm-backports main' |
    "${sudo[@]}" tee /etc/apt/sources.list.d/bookworm-backports.list >/dev/null
fi
"${sudo[@]}" apt-get update -q
if [ ${#missing[@]} -ne 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
if [ "$need_qemu" = true ]; then
  echo "install-deps: installing qemu-user from bookworm-backports"
  # Only the emulated SHA-NI test needs it, and that test skips without it.
  "${sudo[@]}" apt-get install -y -q --no-install-recommends -t bookworm-backports qemu-user ||
    echo "install-deps: qemu-user from bookworm-backports could not be installed; the SHA-NI emulation test will be skipped" >&2
fi
