# The well-database schema and the database test fixture, checked through
# the real ODBC drivers.
find_library(VEXO_ODBC_LIB odbc REQUIRED)
find_library(VEXO_ODBCINST_LIB odbcinst REQUIRED)

add_executable(test_dbschema ${CMAKE_CURRENT_LIST_DIR}/test_dbschema.cpp)
target_link_libraries(test_dbschema PRIVATE GTest::gtest_main ${VEXO_ODBC_LIB} ${VEXO_ODBCINST_LIB})
vexo_db_test(test_dbschema)
