# A DDE service under floods from misbehaving partners, timed from a
# well-behaved client (a plain program; the flood harness is the test's).
add_executable(bench_dde_flood ${CMAKE_CURRENT_LIST_DIR}/bench_dde_flood.cpp)
target_include_directories(bench_dde_flood PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform/dde)
target_link_libraries(bench_dde_flood PRIVATE platform_dde)
