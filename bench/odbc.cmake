# The database layer on an SQLite well database of its own.
add_executable(bench_odbc ${CMAKE_CURRENT_LIST_DIR}/bench_odbc.cpp)
target_link_libraries(bench_odbc PRIVATE db benchmark::benchmark)
target_compile_definitions(bench_odbc PRIVATE VEXO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
