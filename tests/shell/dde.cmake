# The stand-in partner program for DDE tests (not part of the product).
add_executable(veltrano_peer ${CMAKE_CURRENT_LIST_DIR}/veltrano_peer.cpp)
target_link_libraries(veltrano_peer PRIVATE shell)

add_executable(test_shell_dde ${CMAKE_CURRENT_LIST_DIR}/test_dde.cpp)
target_link_libraries(test_shell_dde PRIVATE shell GTest::gtest_main)
target_include_directories(test_shell_dde PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(test_shell_dde PRIVATE VELTRANO_PEER="$<TARGET_FILE:veltrano_peer>")
add_dependencies(test_shell_dde veltrano_peer)
gtest_discover_tests(test_shell_dde DISCOVERY_TIMEOUT 30)
