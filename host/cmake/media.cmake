# The media and Lottie families: probing, thumbnails and decoder objects over libframedeck, Lottie animations
# over rlottie, textures made with the media core's createGsTexture (its C interface only).
pkg_check_modules(RLOTTIE REQUIRED IMPORTED_TARGET rlottie)

file(GLOB HOST_MEDIA_SOURCES CONFIGURE_DEPENDS services/src/media/*.cpp services/src/lottie/*.cpp)
list(REMOVE_ITEM HOST_MEDIA_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/services/src/lottie/lottie_json_check.cpp)
target_sources(host_services PRIVATE ${HOST_MEDIA_SOURCES})
# The check of untrusted animation JSON before rlottie reads it: Qt-free, also linked by the UI's sticker
# library, which measures the stickers of the user's folder with rlottie itself.
add_library(lottie_json_check STATIC services/src/lottie/lottie_json_check.cpp)
target_include_directories(lottie_json_check PUBLIC services/src/lottie)
set_target_properties(lottie_json_check PROPERTIES POSITION_INDEPENDENT_CODE ON)
cutloom_target_defaults(lottie_json_check)
target_link_libraries(host_services PRIVATE lottie_json_check)
# The media core's C header only; the library itself is the shared libnimbic_export.so the UI also binds.
target_include_directories(host_services PRIVATE ${CMAKE_SOURCE_DIR}/nimbic_core)
target_link_libraries(host_services PUBLIC framedeck nimbic_export PRIVATE PkgConfig::RLOTTIE)

# Test settings, once the test targets exist (they are made after the family files are read).
function(cutloom_host_media_tests)
  if(NOT CUTLOOM_BUILD_TESTS)
    return()
  endif()
  foreach(name media_service lottie_service)
    if(NOT TARGET host_${name})
      continue()
    endif()
    # The tests see every texture the services make and release at the media core's C boundary.
    target_link_options(host_${name} PRIVATE -Wl,--wrap=createGsTexture -Wl,--wrap=createGsTextureBottomUp
                        -Wl,--wrap=destroyGsTexture)
    # The services' own headers, the media core's C header and FFmpeg's suppressions under TSan.
    target_include_directories(host_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/services/src
      ${CMAKE_SOURCE_DIR}/nimbic_core ${CMAKE_SOURCE_DIR}/framedeck/tests)
    set_tests_properties(host_${name} PROPERTIES FIXTURES_REQUIRED media TIMEOUT 600)
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} CALL cutloom_host_media_tests)
