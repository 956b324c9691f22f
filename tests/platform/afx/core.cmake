add_executable(test_afx
  ${CMAKE_CURRENT_LIST_DIR}/test_cstring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_coll.cpp)
target_link_libraries(test_afx PRIVATE platform_afx GTest::gtest_main)
gtest_discover_tests(test_afx)
