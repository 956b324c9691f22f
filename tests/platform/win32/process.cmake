add_executable(instanceprobe ${CMAKE_CURRENT_LIST_DIR}/instanceprobe.cpp)
target_link_libraries(instanceprobe PRIVATE platform_win32)

find_package(X11 REQUIRED)
add_executable(test_process
  ${CMAKE_CURRENT_LIST_DIR}/test_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_wsprintf.cpp)
target_link_libraries(test_process PRIVATE platform_win32 X11::X11 GTest::gtest_main)
target_compile_definitions(test_process PRIVATE INSTANCEPROBE_PATH="$<TARGET_FILE:instanceprobe>")
add_dependencies(test_process instanceprobe)
gtest_discover_tests(test_process PROPERTIES TIMEOUT 60)
