# Renaming and deleting files; writing a file anew over what its name holds.
add_executable(test_fileapi
  ${CMAKE_CURRENT_LIST_DIR}/test_fileapi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_filereplace.cpp)
target_link_libraries(test_fileapi PRIVATE platform_win32 GTest::gtest_main)
gtest_discover_tests(test_fileapi)
