add_executable(test_progress ${CMAKE_CURRENT_LIST_DIR}/test_progress.cpp)
target_link_libraries(test_progress PRIVATE shell GTest::gtest_main)
gtest_discover_tests(test_progress)
