# The import dialog, the mapping dialogs and the import road, on SQLite and PostgreSQL.
add_executable(test_importdlg ${CMAKE_CURRENT_LIST_DIR}/test_importdlg.cpp)
target_link_libraries(test_importdlg PRIVATE lasimport GTest::gtest_main)
target_compile_definitions(test_importdlg PRIVATE LAS_SAMPLES_DIR="${CMAKE_CURRENT_LIST_DIR}/samples")
vexo_db_test(test_importdlg DISCOVERY_TIMEOUT 30)
