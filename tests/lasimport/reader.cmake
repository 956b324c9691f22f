# The LAS reader: sections, header items, data lines, the samples and broken files.
add_executable(test_lasreader ${CMAKE_CURRENT_LIST_DIR}/test_lasreader.cpp)
target_link_libraries(test_lasreader PRIVATE lasimport GTest::gtest_main)
target_include_directories(test_lasreader PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(test_lasreader PRIVATE LAS_SAMPLES_DIR="${CMAKE_CURRENT_LIST_DIR}/samples")
gtest_discover_tests(test_lasreader DISCOVERY_TIMEOUT 30)
