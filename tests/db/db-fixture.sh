#!/usr/bin/env bash
# The database fixture of the tests: a private PostgreSQL server and an
# SQLite file, both holding the empty well-database schema, and the ODBC
# driver and data-source files that point at them.
#
#   db-fixture.sh start <dir> <source-dir>
#   db-fixture.sh stop  <dir>
#
# start writes into <dir>:
#   odbcinst.ini     drivers [SQLite3] and [PostgreSQL] (paths found here)
#   odbc.ini         data sources VEXO_TEST_PG, VEXO_TEST_SQLITE and
#                    "HALVERON Demo" (the last two on vexo_test.sqlite)
#   vexo_test.sqlite SQLite file with the schema
#   vexo_empty.sqlite the same, never opened by the fixture: copy it for a
#                    private database
#   pg_port          the server's TCP port on 127.0.0.1
#   pg_password      the password of the role vexo (mode 0600, new each start)
#   pg_root          where the server's data and socket live (under /tmp)
# The server runs as user postgres when started by root (initdb refuses
# root), else as the current user. It listens on 127.0.0.1 only, on a free
# port, with scram-sha-256 for TCP logins and its own socket directory. The
# role vexo (LOGIN CREATEDB CREATEROLE: tests make roles of their own) owns the databases vexo and vexo_template (a
# template with the schema, for tests that want a database of their own).
# A server left behind by a killed run of the same <dir> is stopped first.
set -euo pipefail
unset PGHOST PGHOSTADDR PGPORT PGUSER PGDATABASE PGPASSWORD PGPASSFILE PGSERVICE

die() { echo "db-fixture: $*" >&2; exit 1; }

[ $# -ge 2 ] || die "usage: $0 start <dir> <source-dir> | stop <dir>"
action=$1
mkdir -p "$2"
dir=$(cd "$2" && pwd)

# The newest installed server, 15 preferred.
pg_bin=""
if [ -x /usr/lib/postgresql/15/bin/initdb ]; then
  pg_bin=/usr/lib/postgresql/15/bin
else
  for b in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    if [ -x "$b/initdb" ]; then pg_bin=$b; break; fi
  done
fi

if [ "$(id -u)" -eq 0 ]; then
  pg_user=postgres
  id "$pg_user" >/dev/null 2>&1 || die "the user postgres does not exist (install the postgresql package)"
  as_pg() { runuser -u "$pg_user" -- "$@"; }
else
  pg_user=$(id -un)
  as_pg() { "$@"; }
fi

# Stops the server recorded in <dir>/pg_root, if any, and removes its files.
stop_server() {
  local root
  [ -f "$dir/pg_root" ] || return 0
  root=$(cat "$dir/pg_root")
  case "$root" in /tmp/vexo-pg.*) ;; *) rm -f "$dir/pg_root"; return 0 ;; esac
  if [ -f "$root/data/postmaster.pid" ]; then
    if [ -n "$pg_bin" ]; then
      (cd "$root" && as_pg "$pg_bin/pg_ctl" -D "$root/data" -m fast -w -t 30 stop >/dev/null 2>&1) || true
    fi
    # Still there (pg_ctl missing or the stop failed): end that postmaster.
    if [ -f "$root/data/postmaster.pid" ]; then
      local pid
      pid=$(head -n 1 "$root/data/postmaster.pid" 2>/dev/null || true)
      if [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] &&
         tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q -- "$root/data"; then
        kill -9 "$pid" 2>/dev/null || true
        sleep 0.5
      fi
    fi
  fi
  rm -rf "$root"
  rm -f "$dir/pg_root" "$dir/pg_port" "$dir/pg_password"
}

# Servers whose build directory is gone (or no longer names them): a build
# directory deleted while its server ran. Left alone while young, so that a
# fixture being started elsewhere is not taken for one.
sweep_orphans() {
  local root owner
  for root in /tmp/vexo-pg.*; do
    # Another fixture may stop its server and remove its folder meanwhile:
    # a folder that vanishes is simply passed over.
    owner=$(cat "$root/owner" 2>/dev/null) || continue
    if [ -f "$owner/pg_root" ] && [ "$(cat "$owner/pg_root" 2>/dev/null)" = "$root" ]; then continue; fi
    [ -n "$(find "$root" -maxdepth 0 -mmin +2 2>/dev/null)" ] || continue
    if [ -f "$root/data/postmaster.pid" ] && [ -n "$pg_bin" ]; then
      (cd "$root" && as_pg "$pg_bin/pg_ctl" -D "$root/data" -m immediate -w -t 30 stop >/dev/null 2>&1) || true
    fi
    [ -f "$root/data/postmaster.pid" ] || rm -rf "$root"
  done
}

case "$action" in
  stop)
    stop_server
    exit 0
    ;;
  start)
    [ $# -eq 3 ] || die "usage: $0 start <dir> <source-dir>"
    src=$(cd "$3" && pwd)
    ;;
  *) die "unknown action $action" ;;
esac

[ -n "$pg_bin" ] || die "no PostgreSQL server found under /usr/lib/postgresql (install the postgresql package)"
command -v sqlite3 >/dev/null || die "the sqlite3 program is missing (install the sqlite3 package)"

stop_server
sweep_orphans

# --- SQLite file and the ODBC files --------------------------------------
rm -f "$dir/vexo_test.sqlite" "$dir/vexo_empty.sqlite"
sqlite3 -bail "$dir/vexo_empty.sqlite" < "$src/db/schema/sqlite.sql"
chmod 0444 "$dir/vexo_empty.sqlite"
cp "$dir/vexo_empty.sqlite" "$dir/vexo_test.sqlite"
chmod 0644 "$dir/vexo_test.sqlite"
bash "$src/scripts/odbc-config.sh" "$dir" "$dir/vexo_test.sqlite"

# --- PostgreSQL server ---------------------------------------------------
root=$(mktemp -d /tmp/vexo-pg.XXXXXX)
echo "$dir" > "$root/owner"
echo "$root" > "$dir/pg_root"
chmod 0700 "$root"
chown "$pg_user" "$root"
cd "$root"   # a directory the server's user can enter

password=$(head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 32)
[ ${#password} -ge 20 ] || die "could not make a password"
(umask 077 && printf '%s' "$password" > "$dir/pg_password")

as_pg mkdir -m 0700 "$root/sock"
as_pg "$pg_bin/initdb" -D "$root/data" -E UTF8 --locale=C --no-sync --no-instructions \
  --auth-local=peer --auth-host=scram-sha-256 > "$root/initdb.log" 2>&1 ||
  { cat "$root/initdb.log" >&2; die "initdb failed"; }
as_pg tee -a "$root/data/postgresql.conf" > /dev/null <<CONF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$root/sock'
password_encryption = 'scram-sha-256'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 100
CONF

# A free port: skip ports something answers on, and try another when the
# server cannot bind (someone took it in between).
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=""
for attempt in $(seq 1 25); do
  p=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
  port_in_use "$p" && continue
  if as_pg "$pg_bin/pg_ctl" -D "$root/data" -l "$root/server.log" -o "-p $p" -w -t 60 start > /dev/null 2>&1; then
    port=$p
    break
  fi
  if ! grep -q -i "could not bind\|address already in use\|could not create any TCP/IP sockets" "$root/server.log" 2>/dev/null; then
    cat "$root/server.log" >&2 2>/dev/null || true
    die "the server did not start"
  fi
done
[ -n "$port" ] || die "no free port found for the server"
echo "$port" > "$dir/pg_port"

psql_su() { as_pg "$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$root/sock" -p "$port" -U "$pg_user" "$@"; }

# The password goes through standard input, not the command line.
psql_su -d postgres > /dev/null <<SQL
CREATE ROLE vexo LOGIN CREATEDB CREATEROLE PASSWORD '$password';
CREATE DATABASE vexo OWNER vexo;
CREATE DATABASE vexo_template OWNER vexo IS_TEMPLATE true;
SQL
for db in vexo vexo_template; do
  { echo "SET ROLE vexo;"; cat "$src/db/schema/postgresql.sql"; } | psql_su -d "$db" > /dev/null
done

cat >> "$dir/odbc.ini" <<INI

[VEXO_TEST_PG]
Description          = VEXO test well database (PostgreSQL)
Driver               = PostgreSQL
Servername           = 127.0.0.1
Port                 = $port
Database             = vexo
SSLmode              = disable
ByteaAsLongVarBinary = 1

[VEXO_TEST_SQLITE]
Description = VEXO test well database (SQLite)
Driver      = SQLite3
Database    = $dir/vexo_test.sqlite
NoCreat     = 1
Timeout     = 5000
INI

echo "db-fixture: PostgreSQL $(basename "$(dirname "$pg_bin")") on 127.0.0.1:$port, files in $dir"
