add_executable(bench_xybinary ${CMAKE_CURRENT_LIST_DIR}/bench_xybinary.cpp)
target_link_libraries(bench_xybinary PRIVATE db benchmark::benchmark)
