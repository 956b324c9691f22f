# The table-transfer archive: its value encodings, version comparisons, date
# and key checks and delete statements without a database; tables written
# and loaded back on SQLite and PostgreSQL; and the archive reader fed with
# damaged archives for a bounded time.
add_executable(test_transfer_values ${CMAKE_CURRENT_LIST_DIR}/test_transfer_values.cpp)
target_link_libraries(test_transfer_values PRIVATE db GTest::gtest_main)
gtest_discover_tests(test_transfer_values)

add_executable(test_transfer ${CMAKE_CURRENT_LIST_DIR}/test_transfer.cpp)
target_link_libraries(test_transfer PRIVATE db GTest::gtest_main)
vexo_db_test(test_transfer DISCOVERY_TIMEOUT 30)
