#!/bin/sh
# Installs what a fresh Debian 12 amd64 machine lacks to build and test the
# system as 32-bit x86 code. Idempotent: when everything is present it only
# checks and returns.
set -e

PKGS="g++-multilib cmake make zlib1g-dev:i386 libjpeg62-turbo-dev:i386 \
openjdk-17-jdk-headless:i386 libfreetype-dev:i386 libfontconfig-dev:i386 \
fontconfig fonts-liberation2 libbenchmark-dev:i386 googletest zip unzip \
libcairo2-dev:i386 liblua5.4-dev:i386 clang libclang-rt-14-dev"

missing=""
for p in $PKGS; do
    st=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$st" = "installed" ] || missing="$missing $p"
done
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    need_arch=1
else
    need_arch=0
fi

if [ -z "$missing" ] && [ "$need_arch" = 0 ]; then
    exit 0
fi

if [ "$(id -u)" != 0 ]; then
    echo "setup: missing packages:$missing" >&2
    echo "setup: run as root:  sudo sh $(readlink -f "$0")" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if [ "$need_arch" = 1 ]; then
    dpkg --add-architecture i386
fi
apt-get update -q
apt-get install -y -q --no-install-recommends $missing
