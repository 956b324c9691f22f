# The one-pass merge of imported samples into a stored curve.
add_executable(test_curvemerge ${CMAKE_CURRENT_LIST_DIR}/test_curvemerge.cpp)
target_link_libraries(test_curvemerge PRIVATE lasimport GTest::gtest_main)
target_compile_definitions(test_curvemerge PRIVATE LAS_SAMPLES_DIR="${CMAKE_CURRENT_LIST_DIR}/samples")
gtest_discover_tests(test_curvemerge)
