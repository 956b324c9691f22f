add_executable(test_ui_dispatch ${CMAKE_CURRENT_LIST_DIR}/test_dispatch.cpp)
target_link_libraries(test_ui_dispatch PRIVATE platform_ui GTest::gtest_main)
gtest_discover_tests(test_ui_dispatch)
