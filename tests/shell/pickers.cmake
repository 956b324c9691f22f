# The record pickers, the lookup dialog and the utilities, on SQLite and
# PostgreSQL.
add_executable(test_pickers ${CMAKE_CURRENT_LIST_DIR}/test_pickers.cpp)
target_link_libraries(test_pickers PRIVATE shell res GTest::gtest_main)
target_include_directories(test_pickers PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/platform)
vexo_db_test(test_pickers DISCOVERY_TIMEOUT 30)
