add_executable(test_import_progress ${CMAKE_CURRENT_LIST_DIR}/test_progress.cpp)
target_link_libraries(test_import_progress PRIVATE lasimport GTest::gtest_main)
gtest_discover_tests(test_import_progress)

# The export's and the import's progress windows on the desktop backend,
# under a private Xvfb: what a setter changed is on the screen when it
# returns.
if(TARGET platform_ui_wx)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VEXO_XTST_PROGRESS REQUIRED IMPORTED_TARGET xtst x11)
  add_executable(test_progress_wx ${CMAKE_CURRENT_LIST_DIR}/test_progress_wx.cpp)
  target_link_libraries(test_progress_wx PRIVATE lasimport shell platform_ui_wx GTest::gtest
    PkgConfig::VEXO_XTST_PROGRESS)
  target_include_directories(test_progress_wx PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR})
  gtest_discover_tests(test_progress_wx
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/platform/ui/wx-lsan.supp:print_suppressions=0")
endif()
