add_executable(test_db_values
  ${CMAKE_CURRENT_LIST_DIR}/test_numerictext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_xybinary.cpp)
target_link_libraries(test_db_values PRIVATE db GTest::gtest_main)
gtest_discover_tests(test_db_values)
