# The table-transfer archive: a well of 20 curves of 100,000 samples written
# and loaded back, SQLite to SQLite; prints "archive/blobs = <ratio>" last.
add_executable(bench_transfer ${CMAKE_CURRENT_LIST_DIR}/bench_transfer.cpp)
target_link_libraries(bench_transfer PRIVATE db)
target_compile_definitions(bench_transfer PRIVATE VEXO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
