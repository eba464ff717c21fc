# app_track_waveform: the Qt-free reading of waveform values (ui/widget/track/waveform/): the WAV reader, the
# value and bar arithmetic, and the worker threads that read a file on their own. Links the embedder only, so
# its tests also run under TSan.
file(GLOB APP_TRACK_WAVEFORM_FILES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/widget/track/waveform/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/widget/track/waveform/*.h)
add_library(app_track_waveform STATIC ${APP_TRACK_WAVEFORM_FILES})
target_include_directories(app_track_waveform PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_track_waveform PUBLIC embedder)
set_target_properties(app_track_waveform PROPERTIES POSITION_INDEPENDENT_CODE ON)
cutloom_target_defaults(app_track_waveform)

# app_track_paint: the slice painters of the timeline canvas (ui/widget/track/painter/): the
# painter of one slice and the set that matches painters to slices across builds, the waveform queue and state
# managers, and the video thumbnail reader and managers. Qt Gui; the host-service clients and the WAV cache.
find_package(Qt6 6.4 REQUIRED COMPONENTS Gui)
file(GLOB APP_TRACK_PAINT_FILES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/widget/track/painter/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/widget/track/painter/*.h)
add_library(app_track_paint STATIC ${APP_TRACK_PAINT_FILES})
target_include_directories(app_track_paint PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_track_paint PUBLIC app_track_logic app_track_waveform app_clients_wav app_clients cutloom_intl
  embedder Qt6::Gui)
set_target_properties(app_track_paint PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC ON)
cutloom_target_defaults(app_track_paint)

# --- Tests ---------------------------------------------------------------------------------------------------
# Every tests/track_wave_<name>_test.cpp is one Qt-free program, app_track_wave_<name> (also run under TSan);
# WAV files are made at test time, by the ffmpeg program or byte by byte.
file(GLOB APP_TRACK_WAVE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/track_wave_*_test.cpp)
foreach(src ${APP_TRACK_WAVE_TESTS})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "^track_wave_(.*)_test$" "\\1" stem ${stem})
  cutloom_add_gtest(app_track_wave_${stem} SOURCES ${src} LIBS app_track_waveform embedder_test_support QTFREE
    LABELS track_paint TIMEOUT 120)
  if(TARGET app_track_wave_${stem})
    target_include_directories(app_track_wave_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
      ${CMAKE_SOURCE_DIR}/host/tests)
  endif()
endforeach()

# Every tests/track_painter_<name>_test.cpp is one program, app_track_painter_<name>: offscreen Qt, the real host
# services in-process (thumbnails, probes) and media made by the ffmpeg program at test time. The painted
# pictures are written into build/track_painter_pictures/ for looking over.
find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
file(GLOB APP_TRACK_PAINTER_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/track_painter_*_test.cpp)
foreach(src ${APP_TRACK_PAINTER_TESTS})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "^track_painter_(.*)_test$" "\\1" stem ${stem})
  cutloom_add_gtest(app_track_painter_${stem} SOURCES ${src} LIBS app_track_paint embedder_qt embedder_test_support
    host_services Qt6::Test LABELS track_paint TIMEOUT 180)
  if(TARGET app_track_painter_${stem})
    set_property(TEST app_track_painter_${stem} APPEND PROPERTY ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    # The host's test support (temporary folders) and FFmpeg's TSan suppressions (the host decodes thumbnails).
    target_include_directories(app_track_painter_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
      ${CMAKE_SOURCE_DIR}/host/tests ${CMAKE_SOURCE_DIR}/framedeck/tests)
    target_compile_definitions(app_track_painter_${stem} PRIVATE
      CUTLOOM_TRACK_PAINTER_PICTURES="${CMAKE_BINARY_DIR}/track_painter_pictures")
    add_dependencies(app_track_painter_${stem} nimbic_export nimbic)
  endif()
endforeach()
