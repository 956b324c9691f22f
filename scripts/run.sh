#!/usr/bin/env bash
# Installs what the project needs, builds the program and starts it.
#
#   scripts/run.sh             on the demo database, connected through the
#                              command line, with a demo well preset
#   scripts/run.sh --connect   without a command line: the connect dialog
#                              comes first
#   scripts/run.sh 'DSN|type|user ID|password|UWI|well name|'
#                              with a command line of your own
#
# Unless ODBCSYSINI or ODBCINI already point the ODBC driver manager at
# driver and data-source files of your own, the demo database and its data
# source "HALVERON Demo" are made in <build>/demo (once) and used.
#
# VEXO_BUILD_DIR names the build folder (default: build); VEXO_NO_SETUP=1
# skips installing and building (for a build that is already there).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VEXO_BUILD_DIR:-build}

if [ -z "${VEXO_NO_SETUP:-}" ]; then
  bash scripts/bootstrap.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)" --target vexo vexo-demo-seed
fi

if [ ! -x "$build/shell/vexo" ]; then
  echo "run: the program $build/shell/vexo is not built" >&2
  exit 1
fi

build=$(cd "$build" && pwd)
demo=""
if [ -z "${ODBCSYSINI:-}" ] && [ -z "${ODBCINI:-}" ]; then
  bash scripts/make-demo.sh "$build/demo" "$build/db/vexo-demo-seed"
  export ODBCSYSINI="$build/demo" ODBCINI="$build/demo/odbc.ini"
  demo=1
fi

if [ $# -eq 1 ] && [ "$1" = "--connect" ]; then
  exec "$build/shell/vexo"
elif [ $# -gt 0 ]; then
  exec "$build/shell/vexo" "$@"
elif [ -n "$demo" ]; then
  # SQLite does not check the user ID and password; the program needs both.
  exec "$build/shell/vexo" "HALVERON Demo|MICROSOFT JET|halveron|demo|100/06-12-045-23W4/00|HALVERON LEDUC 6-12-45-23|"
else
  exec "$build/shell/vexo"
fi
