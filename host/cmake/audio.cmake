# PCM playback, voice recording and the audio device list: the sound server's client library (any server that
# speaks its protocol: the PulseAudio daemon or PipeWire's server).
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
file(GLOB HOST_AUDIO_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/services/src/audio/*.cpp)
target_sources(host_services PRIVATE ${HOST_AUDIO_SOURCES})
target_link_libraries(host_services PRIVATE PkgConfig::PULSE)
