#!/bin/sh
# Installs the Debian packages that building and testing the editor need. Does nothing when all of
# them are present. Runs apt-get as root, or through sudo otherwise.
set -eu

PACKAGES="cmake g++ pkg-config liballegro4-dev libjpeg62-turbo-dev libpng-dev libgtest-dev xvfb xauth x11-utils xdotool imagemagick"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    exit 0
fi

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
