add_executable(test_res
  ${CMAKE_CURRENT_LIST_DIR}/test_res.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_rcc.cpp)
target_include_directories(test_res PRIVATE ${PROJECT_SOURCE_DIR}/res/tools)
target_compile_definitions(test_res PRIVATE VEXO_RCC="$<TARGET_FILE:vexo_rcc>")
target_link_libraries(test_res PRIVATE res GTest::gtest_main)
gtest_discover_tests(test_res)
