# The desktop backend on a private X server (the test program starts Xvfb).
if(TARGET platform_ui_wx AND TARGET res)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VEXO_XTST REQUIRED IMPORTED_TARGET xtst x11)
  # One case looks into the toolkit's own connection to the X server.
  pkg_check_modules(VEXO_GTK3_TEST REQUIRED IMPORTED_TARGET gtk+-3.0)
  add_executable(test_wx ${CMAKE_CURRENT_LIST_DIR}/test_wx.cpp)
  target_compile_definitions(test_wx PRIVATE VEXO_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
  target_link_libraries(test_wx PRIVATE platform_ui_wx res GTest::gtest PkgConfig::VEXO_XTST
    PkgConfig::VEXO_GTK3_TEST)
  # One case makes the toolkit fail a check of its own on purpose.
  find_package(wxWidgets REQUIRED COMPONENTS core base)
  target_include_directories(test_wx SYSTEM PRIVATE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(test_wx PRIVATE ${wxWidgets_DEFINITIONS})
  target_compile_options(test_wx PRIVATE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(test_wx PRIVATE ${wxWidgets_LIBRARIES})
  # The toolkit keeps caches for the life of the process; leaks are looked
  # for in our code only.
  gtest_discover_tests(test_wx
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/wx-lsan.supp:print_suppressions=0")
endif()

# The program's dialog templates driven through the X server as a user
# drives them (typing, lists, scroll bars, focus, keys, placement): one
# process and one Xvfb for all of its cases.
if(TARGET platform_ui_wx AND TARGET res)
  add_executable(test_wx_input ${CMAKE_CURRENT_LIST_DIR}/test_wx_input.cpp)
  # Its paste case puts a text on the clipboard through GTK.
  target_link_libraries(test_wx_input PRIVATE platform_ui_wx res GTest::gtest PkgConfig::VEXO_XTST
    PkgConfig::VEXO_GTK3_TEST)
  add_test(NAME test_wx_input COMMAND test_wx_input)
  set(limit TIMEOUT 300)
  vexo_scale_timeouts(limit)
  set_tests_properties(test_wx_input PROPERTIES ${limit}
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/wx-lsan.supp:print_suppressions=0")
endif()
