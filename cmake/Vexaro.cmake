# Helpers shared by every folder of the build.

# Adds every immediate subfolder of the current folder that has a CMakeLists.txt.
function(vexaro_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# vexaro_add_library(name sources...): one of the app's libraries, static or (VEXARO_SHARED_LIBS)
# shared. No export macro is defined, so its objects are the same in both builds and the compiler
# cache serves either.
function(vexaro_add_library name)
  if(VEXARO_SHARED_LIBS)
    add_library(${name} SHARED ${ARGN})
    set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
  else()
    add_library(${name} STATIC ${ARGN})
  endif()
endfunction()

# vexaro_add_test(NAME name LABEL unit|widget|window|e2e SOURCES ... LIBS ... [ENV k=v ...] [TIMEOUT s])
# unit and widget tests run on the offscreen platform; window and e2e tests use the X display that
# scripts/test starts (Xvfb with openbox).
function(vexaro_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock vexaro_test_support)
  # Each test gets its own home so that no test touches the user's data, config or key files.
  set(home ${CMAKE_BINARY_DIR}/test-home/${T_NAME})
  file(MAKE_DIRECTORY ${home}/data ${home}/config ${home}/cache)
  set(env "VEXARO_TEST=1" "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0" "UBSAN_OPTIONS=print_stacktrace=1"
      "HOME=${home}" "XDG_DATA_HOME=${home}/data" "XDG_CONFIG_HOME=${home}/config" "XDG_CACHE_HOME=${home}/cache")
  if(T_LABEL STREQUAL "unit" OR T_LABEL STREQUAL "widget")
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  list(APPEND env ${T_ENV})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
  # Tests on the one X display take turns: the pointer, the keyboard focus and the active window
  # are the display's, and one test's xdotool move is another's hover.
  if(T_LABEL STREQUAL "window" OR T_LABEL STREQUAL "e2e")
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK x-display)
  endif()
endfunction()
