# vexo-demo-seed: writes the rows of the demo well database as SQL
# (scripts/make-demo.sh turns them into the demo SQLite file).
add_executable(vexo-demo-seed ${CMAKE_CURRENT_LIST_DIR}/demo/demo_seed.cpp)
set_target_properties(vexo-demo-seed PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/db)
