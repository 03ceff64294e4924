#!/usr/bin/env bash
# Installs the Debian packages Dovrel needs to build and test, and only those
# that are missing. Runs apt-get through sudo when not root. Quiet and quick
# when everything is already there.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config make
  libncurses-dev
  libgtest-dev googletest libgmock-dev
  libbenchmark-dev
  tmux
  python3 python3-dbf python3-dbfread
  perl libdbd-xbase-perl
  groff-base dpkg-dev
)
if [[ "${1:-}" == "--fuzz" ]]; then
  packages+=(clang libclang-rt-14-dev)
fi
if [[ "${1:-}" == "--deb" ]]; then
  packages+=(lintian)
fi
if [[ "${1:-}" == "--format" ]]; then
  packages+=(clang-format git)
fi
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(sqlite3)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}" >&2
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then
    sudo_cmd=(sudo)
  else
    echo "These packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq || true
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
