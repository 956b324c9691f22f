# The application's start-up. It writes its settings file beside the test
# program, so these tests take turns.
add_executable(test_startup ${CMAKE_CURRENT_LIST_DIR}/test_startup.cpp)
target_link_libraries(test_startup PRIVATE shell res GTest::gtest_main)
target_include_directories(test_startup PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/platform)
target_compile_definitions(test_startup PRIVATE VELTRANO_PEER="$<TARGET_FILE:veltrano_peer>")
add_dependencies(test_startup veltrano_peer)
vexo_db_test(test_startup DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120 RESOURCE_LOCK vexo_startup_settings)
