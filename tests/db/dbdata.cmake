# The well-database schema and the database test fixture, checked through
# the real ODBC drivers.
find_library(VEXO_ODBC_LIB odbc REQUIRED)
find_library(VEXO_ODBCINST_LIB odbcinst REQUIRED)

add_executable(test_dbschema ${CMAKE_CURRENT_LIST_DIR}/test_dbschema.cpp)
target_link_libraries(test_dbschema PRIVATE GTest::gtest_main ${VEXO_ODBC_LIB} ${VEXO_ODBCINST_LIB})
vexo_db_test(test_dbschema)

# The demo database's rows, loaded into both engines, and make-demo.sh.
add_executable(test_demodata ${CMAKE_CURRENT_LIST_DIR}/test_demodata.cpp)
target_link_libraries(test_demodata PRIVATE GTest::gtest_main ${VEXO_ODBC_LIB})
target_compile_definitions(test_demodata PRIVATE
  VEXO_DEMO_SEED="$<TARGET_FILE:vexo-demo-seed>" VEXO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(test_demodata vexo-demo-seed)
vexo_db_test(test_demodata)

# A fixture left running by a killed test run does not break the next run.
add_test(NAME dbdata_fixture_restart
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/fixture-restart-check.sh ${PROJECT_SOURCE_DIR}
          ${CMAKE_CURRENT_BINARY_DIR}/fixture-restart)
set_tests_properties(dbdata_fixture_restart PROPERTIES TIMEOUT 300)
