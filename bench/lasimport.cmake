# The LAS import: 20 curves of a 100,000-line file through the import dialog
# against a one-pass strtod baseline, and the one-pass merge's cost per point.
add_executable(bench_lasimport ${CMAKE_CURRENT_LIST_DIR}/bench_lasimport.cpp)
target_link_libraries(bench_lasimport PRIVATE lasimport)
target_compile_definitions(bench_lasimport PRIVATE VEXO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  VEXO_DEMO_SEED="$<TARGET_FILE:vexo-demo-seed>")
add_dependencies(bench_lasimport vexo-demo-seed)
