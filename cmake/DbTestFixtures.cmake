# Database test fixture.
#
#   vexo_db_test(<target> [any gtest_discover_tests argument ...])
#
# Discovers the GoogleTest cases of <target> (the function calls
# gtest_discover_tests itself: do not call it for that target as well) and
# makes every one of them need the ctest fixture "vexo_pg". The fixture's
# setup test (vexo_db_fixture_setup) runs once per ctest run, before any test
# that needs it, also under -j and -R; its cleanup (vexo_db_fixture_cleanup)
# runs after the last of them. Setup starts a private PostgreSQL server on
# 127.0.0.1 and writes the SQLite test file and the ODBC files into
#   ${CMAKE_BINARY_DIR}/dbtest
# (see tests/db/db-fixture.sh). Each build directory has its own fixture.
#
# Every test of <target> runs through ${CMAKE_BINARY_DIR}/vexo-db-env, which
# sets, at the time the test runs:
#   ODBCSYSINI=<dir>            odbcinst.ini: drivers [SQLite3], [PostgreSQL]
#   ODBCINI=<dir>/odbc.ini      data sources:
#       VEXO_TEST_PG      database vexo on the fixture's server (port in the DSN)
#       VEXO_TEST_SQLITE  <dir>/vexo_test.sqlite (schema loaded, no rows)
#       HALVERON Demo     the same SQLite file (description holds "HALVERON")
#   VEXO_TEST_DB_DIR=<dir>
#   VEXO_TEST_PG_UID=vexo       role with LOGIN CREATEDB CREATEROLE, owner of the
#                               databases vexo and vexo_template (the schema,
#                               no rows; a template for CREATE DATABASE)
#   VEXO_TEST_PG_PWD=<password> generated at each setup; also in the 0600 file
#                               <dir>/pg_password
#   VEXO_TEST_PG_PORT=<port>    also in <dir>/pg_port
# The password exists only in <dir>/pg_password and in the tests' environment:
# it is never part of the build files or of odbc.ini.
#
# Tests that write should not share rows with other tests running in
# parallel: use keys of their own, or a private copy of <dir>/vexo_empty.sqlite
# (the schema, no rows, never opened by anyone: copy it, then connect with
# DRIVER={SQLite3};Database=<copy>), or CREATE DATABASE <own name> TEMPLATE
# vexo_template on the server (connect with DRIVER={PostgreSQL};
# Servername=127.0.0.1;Port=<port>;Database=<own name>;UID=...;PWD=...).
#
#   vexo_db_add_test(NAME <name> COMMAND <command> [args...])
#
# The same for a plain (non-GoogleTest) test command.

set(VEXO_DB_TEST_DIR ${CMAKE_BINARY_DIR}/dbtest)

function(_vexo_db_fixture)
  get_property(done GLOBAL PROPERTY VEXO_DB_FIXTURE_DEFINED)
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY VEXO_DB_FIXTURE_DEFINED TRUE)

  set(dir ${VEXO_DB_TEST_DIR})
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/vexo-db-env @ONLY CONTENT [=[
#!/bin/sh
# Runs a command with the environment of the database test fixture.
d='@dir@'
ODBCSYSINI="$d"; ODBCINI="$d/odbc.ini"; VEXO_TEST_DB_DIR="$d"; VEXO_TEST_PG_UID=vexo
export ODBCSYSINI ODBCINI VEXO_TEST_DB_DIR VEXO_TEST_PG_UID
if [ -r "$d/pg_password" ]; then VEXO_TEST_PG_PWD=$(cat "$d/pg_password"); export VEXO_TEST_PG_PWD; fi
if [ -r "$d/pg_port" ]; then VEXO_TEST_PG_PORT=$(cat "$d/pg_port"); export VEXO_TEST_PG_PORT; fi
exec "$@"
]=])
  file(CHMOD ${CMAKE_BINARY_DIR}/vexo-db-env
    PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

  add_test(NAME vexo_db_fixture_setup
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/db/db-fixture.sh start ${dir} ${PROJECT_SOURCE_DIR})
  add_test(NAME vexo_db_fixture_cleanup
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/db/db-fixture.sh stop ${dir})
  set_tests_properties(vexo_db_fixture_setup PROPERTIES FIXTURES_SETUP vexo_pg TIMEOUT 300)
  set_tests_properties(vexo_db_fixture_cleanup PROPERTIES FIXTURES_CLEANUP vexo_pg TIMEOUT 120)
endfunction()

function(vexo_db_test target)
  _vexo_db_fixture()
  # Keep the caller's PROPERTIES and add the fixture to them.
  cmake_parse_arguments(ARG "NO_PRETTY_TYPES;NO_PRETTY_VALUES"
    "TEST_PREFIX;TEST_SUFFIX;WORKING_DIRECTORY;TEST_LIST;DISCOVERY_TIMEOUT;XML_OUTPUT_DIR;DISCOVERY_MODE"
    "EXTRA_ARGS;PROPERTIES;TEST_FILTER" ${ARGN})
  set(forward ${ARGN})
  if(DEFINED ARG_PROPERTIES OR "PROPERTIES" IN_LIST forward)
    list(FIND forward PROPERTIES at)
    list(LENGTH ARG_PROPERTIES n)
    math(EXPR n "${n} + 1")
    foreach(i RANGE 1 ${n})
      list(REMOVE_AT forward ${at})
    endforeach()
  endif()
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/vexo-db-env)
  gtest_discover_tests(${target} ${forward}
    PROPERTIES ${ARG_PROPERTIES} FIXTURES_REQUIRED vexo_pg)
endfunction()

function(vexo_db_add_test)
  _vexo_db_fixture()
  cmake_parse_arguments(ARG "" "NAME" "COMMAND" ${ARGN})
  add_test(NAME ${ARG_NAME} COMMAND ${CMAKE_BINARY_DIR}/vexo-db-env ${ARG_COMMAND})
  set_tests_properties(${ARG_NAME} PROPERTIES FIXTURES_REQUIRED vexo_pg)
endfunction()
