# Every source file of a program folder goes into one library named after the
# folder, linked with the other libraries that are part of the build.
function(vexo_folder_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  foreach(dep platform_afx platform_win32 platform_odbc platform_ui platform_dde res db shell lasexport)
    if(TARGET ${dep} AND NOT dep STREQUAL name)
      target_link_libraries(${name} PUBLIC ${dep})
    endif()
  endforeach()
endfunction()

# Folder-specific additions (programs, tests, generated files) live in *.cmake
# files of the folder; a macro, so that they run in the folder's own scope.
macro(vexo_include_parts)
  file(GLOB _vexo_parts CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  foreach(_vexo_part IN LISTS _vexo_parts)
    include(${_vexo_part})
  endforeach()
endmacro()
