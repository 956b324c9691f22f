# The application object: command line, dialogs, help and the refresh notice
# to a partner process.
add_executable(test_app ${CMAKE_CURRENT_LIST_DIR}/test_app.cpp)
target_link_libraries(test_app PRIVATE shell res GTest::gtest_main)
target_include_directories(test_app PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/platform)
target_compile_definitions(test_app PRIVATE VELTRANO_PEER="$<TARGET_FILE:veltrano_peer>")
add_dependencies(test_app veltrano_peer)
vexo_db_test(test_app DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
