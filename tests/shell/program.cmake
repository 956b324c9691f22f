# The program started as a user starts it (the README's run command), on a
# private X server, and watched from outside.
if(TARGET vexo)
  find_package(X11 REQUIRED)
  add_executable(test_program ${CMAKE_CURRENT_LIST_DIR}/test_program.cpp)
  target_link_libraries(test_program PRIVATE res platform_ui X11::X11 GTest::gtest_main)
  target_include_directories(test_program PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/platform)
  target_compile_definitions(test_program PRIVATE
    VEXO_PROGRAM="$<TARGET_FILE:vexo>"
    VELTRANO_PEER="$<TARGET_FILE:veltrano_peer>"
    VEXO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VEXO_BUILD_DIR="${CMAKE_BINARY_DIR}"
    VEXO_WX_LSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/platform/ui/wx-lsan.supp")
  add_dependencies(test_program vexo vexo-demo-seed veltrano_peer)
  gtest_discover_tests(test_program DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300)
endif()
