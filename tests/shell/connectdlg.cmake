# The connect dialog on data sources of the test's own (SQLite and the
# fixture's PostgreSQL server).
add_executable(test_connectdlg ${CMAKE_CURRENT_LIST_DIR}/test_connectdlg.cpp)
target_link_libraries(test_connectdlg PRIVATE shell res GTest::gtest_main)
target_include_directories(test_connectdlg PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/platform)
vexo_db_test(test_connectdlg DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
