# The desktop backend lives in its own folder and library (platform_ui_wx).
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/wx ${CMAKE_CURRENT_BINARY_DIR}/wx)
