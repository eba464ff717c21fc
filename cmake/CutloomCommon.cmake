# Shared build settings and helpers for every Cutloom target.

set(CUTLOOM_WARNINGS -Wall -Wextra)
if(CUTLOOM_WERROR)
  list(APPEND CUTLOOM_WARNINGS -Werror)
endif()

if(CUTLOOM_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(CUTLOOM_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT CUTLOOM_SANITIZE STREQUAL "")
  message(FATAL_ERROR "CUTLOOM_SANITIZE must be empty, 'address' or 'thread'")
endif()

# Our own warnings apply to our targets only, never to third-party headers (included as SYSTEM).
function(cutloom_target_defaults target)
  target_compile_options(${target} PRIVATE ${CUTLOOM_WARNINGS})
endfunction()

# cutloom_add_gtest(NAME SOURCES ... LIBS ... [LABELS ...] [MEDIA] [QTFREE] [TIMEOUT s])
#   MEDIA: the test reads the generated media set; CUTLOOM_MEDIA_DIR names its folder.
#   QTFREE: the test links no Qt and runs under the TSan build too.
function(cutloom_add_gtest name)
  cmake_parse_arguments(T "MEDIA;QTFREE" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT CUTLOOM_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  cutloom_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  # The shared makers and judges of test media (tests/support).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  set(labels ${T_LABELS})
  if(T_QTFREE)
    list(APPEND labels qtfree)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "CUTLOOM_MEDIA_DIR=${CUTLOOM_MEDIA_DIR}")
  if(T_MEDIA)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED media)
  endif()
  # A program that adds or removes sound devices on the run's one sound server would disturb the others' device
  # lists: such programs run one at a time.
  foreach(src ${T_SOURCES})
    file(STRINGS ${src} sound REGEX "pactl|parec")
    if(sound)
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK sound_server)
      break()
    endif()
  endforeach()
endfunction()

# format-check: clang-format 14 over every tracked C++ source; fails on the first difference.
function(cutloom_add_format_check)
  find_program(CLANG_FORMAT NAMES clang-format-14 clang-format)
  if(NOT CLANG_FORMAT)
    message(WARNING "clang-format not found: no format-check target")
    return()
  endif()
  add_custom_target(format-check
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/format.sh --check
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "Checking the format of C++ sources"
    VERBATIM)
  add_custom_target(format
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/format.sh
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    VERBATIM)
endfunction()
