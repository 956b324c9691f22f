#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again: it
# only calls apt-get when something is missing.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # database: the driver manager, the two ODBC drivers, a local server
  unixodbc unixodbc-dev odbcinst libsqliteodbc odbc-postgresql postgresql sqlite3
  # desktop backend and the headless X server used by its tests
  libwxgtk3.2-dev libgtk-3-dev libx11-dev libxtst-dev xvfb xauth x11-utils imagemagick
  # driving the program from the keyboard and mouse of an X server by hand
  xdotool
  # help viewer used when a help file is opened
  xdg-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
