# One import on the desktop backend under a private Xvfb, on SQLite.
if(TARGET platform_ui_wx)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VEXO_XTST_IMPORT REQUIRED IMPORTED_TARGET xtst x11)
  add_executable(test_desktop_import ${CMAKE_CURRENT_LIST_DIR}/test_desktop_import.cpp)
  target_link_libraries(test_desktop_import PRIVATE lasimport shell platform_ui_wx GTest::gtest
    PkgConfig::VEXO_XTST_IMPORT)
  target_include_directories(test_desktop_import PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(test_desktop_import PRIVATE LAS_SAMPLES_DIR="${CMAKE_CURRENT_LIST_DIR}/samples")
  # The database is a private copy of the fixture's SQLite file. The toolkit
  # keeps caches for the life of the process; leaks are looked for in our
  # code only.
  vexo_db_test(test_desktop_import
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/platform/ui/wx-lsan.supp:print_suppressions=0")
endif()
