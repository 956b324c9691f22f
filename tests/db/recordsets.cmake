# The connection, the extended recordset and the table recordsets on the
# well-database schema, on SQLite and PostgreSQL.
add_executable(test_recordsets ${CMAKE_CURRENT_LIST_DIR}/test_recordsets.cpp)
target_link_libraries(test_recordsets PRIVATE db GTest::gtest_main)
vexo_db_test(test_recordsets DISCOVERY_TIMEOUT 30)
