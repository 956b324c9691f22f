add_executable(test_odbc ${CMAKE_CURRENT_LIST_DIR}/test_recordset.cpp)
target_link_libraries(test_odbc PRIVATE platform_odbc GTest::gtest_main)
# Every case needs the database fixture (a private PostgreSQL server and the
# ODBC data sources).
if(COMMAND vexo_db_test)
  vexo_db_test(test_odbc DISCOVERY_TIMEOUT 30)
else()
  gtest_discover_tests(test_odbc DISCOVERY_TIMEOUT 30)
endif()
