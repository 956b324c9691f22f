# The LAS export through the dialog's code against formatting its numbers
# (a plain program; see the head of the source for what it prints).
add_executable(bench_lasexport ${CMAKE_CURRENT_LIST_DIR}/bench_lasexport.cpp)
target_link_libraries(bench_lasexport PRIVATE lasexport)
target_compile_definitions(bench_lasexport PRIVATE VEXO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
