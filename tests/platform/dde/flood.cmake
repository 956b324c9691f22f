# Floods from misbehaving partners against a service, with a well-behaved
# client timing its answers (the partners and the service are child
# processes of the test).
add_executable(test_dde_flood ${CMAKE_CURRENT_LIST_DIR}/test_flood.cpp)
target_link_libraries(test_dde_flood PRIVATE platform_dde GTest::gtest_main)
gtest_discover_tests(test_dde_flood DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
