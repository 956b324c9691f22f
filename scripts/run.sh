#!/usr/bin/env bash
# Installs what the project needs, builds the program and starts it on the
# embedded demo database.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc 2>/dev/null || echo 2)"

if [ ! -x build/shell/vexo ]; then
  echo "The program is not built yet: only its libraries and tests exist so far." >&2
  exit 1
fi
exec build/shell/vexo "$@"
