add_executable(test_ui_window ${CMAKE_CURRENT_LIST_DIR}/test_window.cpp)
target_link_libraries(test_ui_window PRIVATE platform_ui GTest::gtest_main)
gtest_discover_tests(test_ui_window)
