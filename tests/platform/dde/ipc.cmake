add_executable(test_dde_ipc ${CMAKE_CURRENT_LIST_DIR}/test_ipc.cpp)
target_link_libraries(test_dde_ipc PRIVATE platform_dde GTest::gtest_main)
gtest_discover_tests(test_dde_ipc DISCOVERY_TIMEOUT 30)
