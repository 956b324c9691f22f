add_executable(test_ui_menu ${CMAKE_CURRENT_LIST_DIR}/test_menu.cpp)
target_link_libraries(test_ui_menu PRIVATE platform_ui GTest::gtest_main)
gtest_discover_tests(test_ui_menu)
