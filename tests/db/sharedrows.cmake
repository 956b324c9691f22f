# The table recordsets on a database that other programs (the sqlite3 shell,
# psql) and other connections use too.
add_executable(test_sharedrows ${CMAKE_CURRENT_LIST_DIR}/test_sharedrows.cpp)
target_link_libraries(test_sharedrows PRIVATE db GTest::gtest_main)
vexo_db_test(test_sharedrows DISCOVERY_TIMEOUT 30)
