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

# The loader under damaged archives, for a bounded time (VEXO_FUZZ_SECONDS).
# The test counts the program's allocations through the C allocator and
# the system's mappings.
add_executable(test_transfer_fuzz ${CMAKE_CURRENT_LIST_DIR}/test_transfer_fuzz.cpp)
target_link_libraries(test_transfer_fuzz PRIVATE db GTest::gtest_main)
target_link_options(test_transfer_fuzz PRIVATE -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc,--wrap=mmap,--wrap=mremap)
vexo_db_test(test_transfer_fuzz PROPERTIES TIMEOUT 180)
