#!/usr/bin/env bash
# Writes a project-local ODBC configuration into <dir>:
#   <dir>/odbcinst.ini  the drivers [SQLite3] and [PostgreSQL], with the driver
#                       libraries found on this machine
#   <dir>/odbc.ini      the data source "HALVERON Demo" on the SQLite file
#                       [sqlite-db-path] (default <dir>/halveron-demo.sqlite)
# Point the driver manager at them with
#   export ODBCSYSINI=<dir> ODBCINI=<dir>/odbc.ini
# Nothing outside <dir> is touched.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 <dir> [sqlite-db-path]" >&2
  exit 2
fi
dir=$1
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
db=${2:-$dir/halveron-demo.sqlite}
case "$db" in /*) ;; *) db=$(pwd)/$db ;; esac

# The first existing driver library of that name in the usual places.
find_driver() {
  local name=$1 d
  for d in /usr/lib/*/odbc /usr/lib/odbc /usr/lib64/odbc /usr/lib64 /usr/local/lib/odbc /usr/local/lib; do
    if [ -f "$d/$name" ]; then
      echo "$d/$name"
      return 0
    fi
  done
  return 1
}

sqlite_drv=$(find_driver libsqlite3odbc.so) || {
  echo "odbc-config: the SQLite ODBC driver (libsqlite3odbc.so, Debian package libsqliteodbc) is not installed" >&2
  exit 1
}
pg_drv=$(find_driver psqlodbca.so) || {
  echo "odbc-config: the PostgreSQL ODBC driver (psqlodbca.so, Debian package odbc-postgresql) is not installed" >&2
  exit 1
}

tmp=$(mktemp "$dir/.odbcinst.XXXXXX")
cat > "$tmp" <<INI
[SQLite3]
Description = SQLite 3 ODBC driver
Driver      = $sqlite_drv
FileUsage   = 1

[PostgreSQL]
Description = PostgreSQL ODBC driver (ANSI)
Driver      = $pg_drv
FileUsage   = 1
INI
chmod 0644 "$tmp"
mv -f "$tmp" "$dir/odbcinst.ini"

tmp=$(mktemp "$dir/.odbc.XXXXXX")
cat > "$tmp" <<INI
[HALVERON Demo]
Description = HALVERON demo well database
Driver      = SQLite3
Database    = $db
NoCreat     = 1
Timeout     = 5000
INI
chmod 0644 "$tmp"
mv -f "$tmp" "$dir/odbc.ini"
