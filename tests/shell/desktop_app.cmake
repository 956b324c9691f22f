# The program's dialogs on the desktop face over the demo database,
# photographed into build/screenshots. Start-up writes its settings file
# beside the test program, as the start-up tests do: they take turns.
if(TARGET platform_ui_wx)
  add_executable(test_desktop_app ${CMAKE_CURRENT_LIST_DIR}/test_desktop_app.cpp)
  target_link_libraries(test_desktop_app PRIVATE shell res platform_ui_wx GTest::gtest)
  target_include_directories(test_desktop_app PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/platform)
  target_compile_definitions(test_desktop_app PRIVATE
    VEXO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VEXO_DEMO_SEED="$<TARGET_FILE:vexo-demo-seed>"
    VEXO_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
  add_dependencies(test_desktop_app vexo-demo-seed)
  gtest_discover_tests(test_desktop_app
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 180 RESOURCE_LOCK vexo_startup_settings
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/platform/ui/wx-lsan.supp:print_suppressions=0")
endif()

# The shell's dialogs driven through the X server as a user drives them
# (typed connection to the PostgreSQL test server, the well list's rows and
# scroll bar): one process and one Xvfb for all of its cases.
if(TARGET platform_ui_wx)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VEXO_XTST_SHELL REQUIRED IMPORTED_TARGET xtst x11)
  add_executable(test_desktop_user ${CMAKE_CURRENT_LIST_DIR}/test_desktop_user.cpp)
  target_link_libraries(test_desktop_user PRIVATE shell res platform_ui_wx GTest::gtest PkgConfig::VEXO_XTST_SHELL)
  target_include_directories(test_desktop_user PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/platform)
  vexo_db_add_test(NAME test_desktop_user COMMAND $<TARGET_FILE:test_desktop_user>)
  set(limit TIMEOUT 300)
  vexo_scale_timeouts(limit)
  set_tests_properties(test_desktop_user PROPERTIES ${limit} RESOURCE_LOCK vexo_startup_settings
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/platform/ui/wx-lsan.supp:print_suppressions=0")
endif()
