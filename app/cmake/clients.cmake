# app_clients: the host-service clients (embeded_plugin/): the per-thread client of the channel "KivoEmbeded",
# its event handler and log, and the wrappers of the host's media objects (decoders, encoders, writer,
# player, recorder, device list). Qt-free: it links the embedder and the media core binding, whose textures
# the decoded frames arrive as.
file(GLOB APP_CLIENTS_FILES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/embeded_plugin/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/embeded_plugin/*.h)
add_library(app_clients STATIC ${APP_CLIENTS_FILES})
target_include_directories(app_clients PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_clients PUBLIC embedder nimbic_binding)
set_target_properties(app_clients PROPERTIES POSITION_INDEPENDENT_CODE ON)
cutloom_target_defaults(app_clients)

# --- Tests ---------------------------------------------------------------------------------------------------
# Every tests/clients_<name>_test.cpp is one test program, app_clients_<name>. They run the real host services
# in-process (host_services on an embedder engine whose UI loop is the test thread) and the real media core
# headless: the programs land in build/bin beside libnimbic_export.so, which the host links and the binding
# opens. Qt-free, so they also run under TSan.
file(GLOB APP_CLIENTS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/clients_*_test.cpp)
# tests/clients_qt_*_test.cpp belong to app_clients_qt (clients_qt.cmake).
list(FILTER APP_CLIENTS_TESTS EXCLUDE REGEX "/clients_qt_[^/]*$")
foreach(src ${APP_CLIENTS_TESTS})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "^clients_(.*)_test$" "\\1" stem ${stem})
  cutloom_add_gtest(app_clients_${stem} SOURCES ${src} LIBS app_clients host_services embedder_test_support
    QTFREE MEDIA LABELS clients TIMEOUT 300)
  if(TARGET app_clients_${stem})
    # The host's test support (temporary folders), the binding's per-thread state (the ledger's lookup),
    # the media core's C header and FFmpeg's TSan suppressions.
    target_include_directories(app_clients_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
      ${CMAKE_SOURCE_DIR}/host/tests ${CMAKE_SOURCE_DIR}/nimbic/src ${CMAKE_SOURCE_DIR}/nimbic_core
      ${CMAKE_SOURCE_DIR}/framedeck/tests)
    # A program that includes the media support counts every texture the host makes and releases in the
    # texture ledger (host side: --wrap; UI side: the binding's lookup, see clients_media_support.h).
    file(STRINGS ${src} ledger REGEX "#include \"clients_media_support.h\"")
    if(ledger)
      target_link_libraries(app_clients_${stem} PRIVATE nimbic_export)
      target_link_options(app_clients_${stem} PRIVATE -Wl,--wrap=createGsTexture
    -Wl,--wrap=createGsTextureBottomUp -Wl,--wrap=destroyGsTexture)
    endif()
    add_dependencies(app_clients_${stem} nimbic_export nimbic)
  endif()
endforeach()
