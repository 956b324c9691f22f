# The LAS export. test_lasexport: its pieces that need no database (number
# texts, sanitizer, sample finder, depth conversion, the writer's lines and
# file handling). test_lasexport_db: the dialog, the depth grid, the
# resampling and whole exports on SQLite and PostgreSQL, checked against
# the golden files of golden/.
add_executable(test_lasexport ${CMAKE_CURRENT_LIST_DIR}/test_lasexport.cpp)
target_link_libraries(test_lasexport PRIVATE lasexport GTest::gtest_main)
gtest_discover_tests(test_lasexport)

add_executable(test_lasexport_db
  ${CMAKE_CURRENT_LIST_DIR}/test_depthgrid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_lasdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_laswriter.cpp)
target_link_libraries(test_lasexport_db PRIVATE lasexport GTest::gtest_main)
target_compile_definitions(test_lasexport_db PRIVATE VEXO_LASEXPORT_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
vexo_db_test(test_lasexport_db DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300)
