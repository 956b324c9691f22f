# Memory regions and loaded modules, read from the process's memory map.
add_executable(test_module ${CMAKE_CURRENT_LIST_DIR}/test_module.cpp)
target_link_libraries(test_module PRIVATE platform_win32 GTest::gtest_main)
target_include_directories(test_module PRIVATE ${PROJECT_SOURCE_DIR}/platform)
gtest_discover_tests(test_module)
