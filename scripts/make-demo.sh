#!/usr/bin/env bash
# Builds the demo well database and its ODBC files in <dir>:
#   <dir>/halveron-demo.sqlite   the demo database (SQLite)
#   <dir>/odbcinst.ini           drivers [SQLite3] and [PostgreSQL]
#   <dir>/odbc.ini               data source "HALVERON Demo" on that file
# The database is made only when it is missing, so changes made to it by the
# program survive; delete the file to start again. The ODBC files are
# written every time (they hold this machine's driver paths).
#
#   make-demo.sh <dir> [vexo-demo-seed program]
#
# The seed program defaults to $VEXO_DEMO_SEED, then build/db/vexo-demo-seed.
# Use the result with
#   export ODBCSYSINI=<dir> ODBCINI=<dir>/odbc.ini
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 <dir> [vexo-demo-seed program]" >&2
  exit 2
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
dir=$(cd "$1" && pwd)
seed=${2:-${VEXO_DEMO_SEED:-$repo/build/db/vexo-demo-seed}}
db=$dir/halveron-demo.sqlite

if [ ! -f "$db" ]; then
  if [ ! -x "$seed" ]; then
    echo "make-demo: the demo seed program $seed is not built (cmake --build build --target vexo-demo-seed)" >&2
    exit 1
  fi
  command -v sqlite3 >/dev/null || { echo "make-demo: the sqlite3 program is missing (package sqlite3)" >&2; exit 1; }
  tmp=$(mktemp "$dir/.halveron-demo.XXXXXX")
  trap 'rm -f "$tmp"' EXIT
  rm -f "$tmp"
  sqlite3 -bail "$tmp" < "$repo/db/schema/sqlite.sql"
  "$seed" sqlite | sqlite3 -bail "$tmp"
  wells=$(sqlite3 "$tmp" "SELECT COUNT(*) FROM HV_WELL")
  [ "$wells" -gt 0 ] || { echo "make-demo: the demo database came out empty" >&2; exit 1; }
  chmod 0644 "$tmp"
  mv -f "$tmp" "$db"
  trap - EXIT
  echo "make-demo: $db ($wells wells)"
fi

bash "$repo/scripts/odbc-config.sh" "$dir" "$db"
