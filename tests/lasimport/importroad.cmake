# The whole import road with the refresh notice received by a stand-in for
# Veltrano, on SQLite and PostgreSQL.
add_executable(test_importroad ${CMAKE_CURRENT_LIST_DIR}/test_importroad.cpp)
target_link_libraries(test_importroad PRIVATE lasimport shell GTest::gtest_main)
target_include_directories(test_importroad PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(test_importroad PRIVATE LAS_SAMPLES_DIR="${CMAKE_CURRENT_LIST_DIR}/samples"
  VELTRANO_PEER="$<TARGET_FILE:veltrano_peer>")
add_dependencies(test_importroad veltrano_peer)
vexo_db_test(test_importroad DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
