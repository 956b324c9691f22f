#!/usr/bin/env bash
# Installs what the project needs, builds the program and starts it on the
# embedded demo database.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc 2>/dev/null || echo 2)"

# The demo well database and its data source "HALVERON Demo" (built once, in
# build/demo), unless the caller already points the ODBC driver manager at
# its own driver and data-source files.
if [ -z "${ODBCSYSINI:-}" ] && [ -z "${ODBCINI:-}" ]; then
  bash scripts/make-demo.sh build/demo build/db/vexo-demo-seed
  export ODBCSYSINI="$PWD/build/demo" ODBCINI="$PWD/build/demo/odbc.ini"
  # Without arguments the program opens on the demo database with its
  # Alberta well chosen in the export dialog (data source|type|user|
  # password|UWI|well name|; SQLite takes no user ID or password, so the
  # two are placeholders).
  if [ $# -eq 0 ]; then
    set -- "HALVERON Demo|SQLITE|demo|demo|100/06-12-045-23W4/00|HALVERON LEDUC 6-12-45-23|"
  fi
fi

if [ ! -x build/shell/vexo ]; then
  echo "The program is not built yet: only its libraries and tests exist so far." >&2
  exit 1
fi
exec build/shell/vexo "$@"
