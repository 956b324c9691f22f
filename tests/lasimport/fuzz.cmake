# Robustness of the LAS reader: a seeded mutation loop over real and broken
# files, bounded in time (VEXO_FUZZ_SECONDS, default 20 s).
add_executable(test_lasfuzz ${CMAKE_CURRENT_LIST_DIR}/test_lasfuzz.cpp)
target_link_libraries(test_lasfuzz PRIVATE lasimport GTest::gtest_main)
target_include_directories(test_lasfuzz PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(test_lasfuzz PRIVATE LAS_SAMPLES_DIR="${CMAKE_CURRENT_LIST_DIR}/samples")
gtest_discover_tests(test_lasfuzz PROPERTIES TIMEOUT 120)
