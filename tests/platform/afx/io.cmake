add_executable(test_afx_io
  ${CMAKE_CURRENT_LIST_DIR}/test_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_archive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_profile.cpp)
target_link_libraries(test_afx_io PRIVATE platform_afx GTest::gtest_main)
gtest_discover_tests(test_afx_io)
