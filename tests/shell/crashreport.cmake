# The crashing program is built with the project's flags (frame pointers
# among them), but without the sanitizers: they install fault handlers and a
# signal stack of their own, and its crashes are deliberate.
add_executable(crashprobe
  ${CMAKE_CURRENT_LIST_DIR}/crashprobe.cpp
  ${PROJECT_SOURCE_DIR}/shell/exceptionreport.cpp
  ${VEXO_CRASHFILTER_SOURCES})
target_include_directories(crashprobe PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform)
target_compile_options(crashprobe PRIVATE
  -Wno-infinite-recursion -fno-optimize-sibling-calls -fno-reorder-blocks-and-partition -fno-sanitize=all)
set_target_properties(crashprobe PROPERTIES LINK_OPTIONS "-fno-sanitize=all")

add_executable(test_crashreport ${CMAKE_CURRENT_LIST_DIR}/test_crashreport.cpp)
target_link_libraries(test_crashreport PRIVATE GTest::gtest_main)
target_compile_definitions(test_crashreport PRIVATE CRASHPROBE_PATH="$<TARGET_FILE:crashprobe>")
add_dependencies(test_crashreport crashprobe)
gtest_discover_tests(test_crashreport PROPERTIES TIMEOUT 120)
