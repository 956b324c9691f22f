# The curve database writer on SQLite and PostgreSQL.
add_executable(test_curvewriter ${CMAKE_CURRENT_LIST_DIR}/test_curvewriter.cpp)
target_link_libraries(test_curvewriter PRIVATE lasimport GTest::gtest_main)
target_compile_definitions(test_curvewriter PRIVATE LAS_SAMPLES_DIR="${CMAKE_CURRENT_LIST_DIR}/samples")
vexo_db_test(test_curvewriter DISCOVERY_TIMEOUT 30)
