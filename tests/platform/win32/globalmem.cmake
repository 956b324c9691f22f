add_executable(test_globalmem ${CMAKE_CURRENT_LIST_DIR}/test_globalmem.cpp)
target_link_libraries(test_globalmem PRIVATE platform_win32 GTest::gtest_main)
gtest_discover_tests(test_globalmem)
