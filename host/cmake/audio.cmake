# PCM playback, voice recording and the audio device list: the sound server's client library (any server that
# speaks its protocol: the PulseAudio daemon or PipeWire's server).
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
file(GLOB HOST_AUDIO_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/services/src/audio/*.cpp)
target_sources(host_services PRIVATE ${HOST_AUDIO_SOURCES})
target_link_libraries(host_services PRIVATE PkgConfig::PULSE)

if(NOT CUTLOOM_BUILD_TESTS)
  return()
endif()

# A process that records until it is killed, for the test of what a killed recording leaves behind.
add_executable(host_recorder_child tests/services/recorder_child.cpp)
target_include_directories(host_recorder_child PRIVATE services/src)
target_link_libraries(host_recorder_child PRIVATE host_services)
cutloom_target_defaults(host_recorder_child)

# The tests themselves come from the glob in CMakeLists.txt, which runs after this file: their settings are
# applied once the folder is read.
function(cutloom_audio_test_settings)
  # They share the test run's one sound server and change its devices and defaults: one at a time.
  set(shared_server host_pcm_player host_wav_recorder host_audio_devices)
  # The restart test runs a private server of its own and may run beside them.
  foreach(test ${shared_server} host_sound_server_restart host_wav_writer)
    if(TARGET ${test})
      target_include_directories(${test} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/services/src)
    endif()
  endforeach()
  foreach(test ${shared_server})
    if(TEST ${test})
      set_tests_properties(${test} PROPERTIES RESOURCE_LOCK sound_server)
    endif()
  endforeach()
  if(TARGET host_wav_recorder)
    target_compile_definitions(host_wav_recorder PRIVATE
      CUTLOOM_RECORDER_CHILD="$<TARGET_FILE:host_recorder_child>")
    add_dependencies(host_wav_recorder host_recorder_child)
  endif()
endfunction()
cmake_language(DEFER CALL cutloom_audio_test_settings)
