# The application runs the export and import dialogs, whose libraries link
# the shell back for the pickers and the application object: a cycle of
# static libraries, which CMake repeats on the link line as needed.
target_link_libraries(shell PUBLIC lasexport lasimport)

# The program: build/shell/vexo.
if(TARGET platform_ui_wx)
  add_executable(vexo ${CMAKE_CURRENT_LIST_DIR}/program/vexo.cpp)
  target_link_libraries(vexo PRIVATE shell lasexport lasimport res platform_dde platform_ui_wx)
endif()
