# The encoders and the media writer (services/src/encode/): H.264 through libx264, AAC through libavcodec and
# swresample, MP4/MOV/M4A through libavformat.
pkg_check_modules(HOST_ENCODE_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample)
file(GLOB HOST_ENCODE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/services/src/encode/*.cpp)
target_sources(host_services PRIVATE ${HOST_ENCODE_SOURCES})
target_link_libraries(host_services PRIVATE PkgConfig::HOST_ENCODE_FFMPEG)
