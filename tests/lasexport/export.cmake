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

# One export on the desktop backend (the program starts its own Xvfb).
if(TARGET platform_ui_wx)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VEXO_EXPORT_XTST REQUIRED IMPORTED_TARGET xtst x11)
  add_executable(test_export_wx ${CMAKE_CURRENT_LIST_DIR}/test_export_wx.cpp)
  target_compile_definitions(test_export_wx PRIVATE VEXO_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
  target_link_libraries(test_export_wx PRIVATE lasexport platform_ui_wx GTest::gtest PkgConfig::VEXO_EXPORT_XTST)
  vexo_db_test(test_export_wx DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/platform/ui/wx-lsan.supp:print_suppressions=0")
endif()
