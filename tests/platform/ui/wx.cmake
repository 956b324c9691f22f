# The desktop backend on a private X server (the test program starts Xvfb).
if(TARGET platform_ui_wx AND TARGET res)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VEXO_XTST REQUIRED IMPORTED_TARGET xtst x11)
  add_executable(test_wx ${CMAKE_CURRENT_LIST_DIR}/test_wx.cpp)
  target_compile_definitions(test_wx PRIVATE VEXO_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
  target_link_libraries(test_wx PRIVATE platform_ui_wx res GTest::gtest PkgConfig::VEXO_XTST)
  # The toolkit keeps caches for the life of the process; leaks are looked
  # for in our code only.
  gtest_discover_tests(test_wx
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/wx-lsan.supp:print_suppressions=0")
endif()
