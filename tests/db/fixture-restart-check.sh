#!/usr/bin/env bash
# The fixture after a killed run: a second start on the same directory stops
# the server the first one left behind and starts a fresh one with a new
# password; stop leaves no server and no files of it.
#   fixture-restart-check.sh <source-dir> <scratch-dir>
set -euo pipefail
src=$1
dir=$2
fixture="$src/tests/db/db-fixture.sh"
fail() { echo "FAIL: $*" >&2; bash "$fixture" stop "$dir" || true; exit 1; }
# A process counts as alive until it has gone (or is a zombie) within 10 s:
# pg_ctl returns once the server has removed its pid file, a moment before
# the process ends.
alive() {
  local i
  for i in $(seq 1 100); do
    if [ ! -e "/proc/$1" ] || grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null; then return 1; fi
    [ "${2:-}" = now ] && return 0
    sleep 0.1
  done
  return 0
}

rm -rf "$dir"
bash "$fixture" start "$dir" "$src" >/dev/null
root1=$(cat "$dir/pg_root")
pid1=$(head -n 1 "$root1/data/postmaster.pid")
pwd1=$(cat "$dir/pg_password")
alive "$pid1" now || fail "first server not running"

# No stop: as if ctest had been killed. The next run starts over.
bash "$fixture" start "$dir" "$src" >/dev/null
root2=$(cat "$dir/pg_root")
pid2=$(head -n 1 "$root2/data/postmaster.pid")
alive "$pid1" && fail "the stale server $pid1 still runs"
[ -e "$root1" ] && fail "the stale server's files are still in $root1"
alive "$pid2" now || fail "second server not running"
[ "$(cat "$dir/pg_password")" != "$pwd1" ] || fail "the password was not renewed"
[ "$(stat -c %a "$dir/pg_password")" = 600 ] || fail "pg_password is not private"

bash "$fixture" stop "$dir"
alive "$pid2" && fail "stop left the server $pid2 running"
[ -e "$root2" ] && fail "stop left $root2"
[ -e "$dir/pg_password" ] && fail "stop left the password file"
rm -rf "$dir"
echo "fixture restart: ok"
