# The drivers of the adversarial runs (scripts/adversarial/): programs over the editor's own file and export
# work that the scripts kill or starve at random instants; built with the tests, never run by ctest.
if(NOT CUTLOOM_BUILD_TESTS)
  return()
endif()
find_package(GTest REQUIRED)
foreach(name crash_driver export_driver)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/tests/adversarial/${name}.cpp)
    continue()
  endif()
  add_executable(cutloom_${name} ${CMAKE_SOURCE_DIR}/tests/adversarial/${name}.cpp)
  target_link_libraries(cutloom_${name} PRIVATE app_works_controller app_render app_controller host_services
    embedder_test_support app_clients_qt app_assets nimbic_export Qt6::Test GTest::gtest GTest::gtest_main)
  target_include_directories(cutloom_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/support
    ${CMAKE_SOURCE_DIR}/framedeck/tests ${CMAKE_SOURCE_DIR}/host/tests ${CMAKE_SOURCE_DIR}/nimbic/src
    ${CMAKE_SOURCE_DIR}/nimbic_core)
  target_link_options(cutloom_${name} PRIVATE -Wl,--wrap=createGsTexture -Wl,--wrap=createGsTextureBottomUp
    -Wl,--wrap=destroyGsTexture)
  add_dependencies(cutloom_${name} nimbic_export nimbic)
  set_target_properties(cutloom_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  cutloom_target_defaults(cutloom_${name})
endforeach()
