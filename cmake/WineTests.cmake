# Test programs are GoogleTest executables run under Wine through scripts/wine-run,
# which gives them the project's Wine prefix, the zh_CN locale (ANSI code page 936),
# the test drives and, when the loopback HTTP server is up, its address.
set(WINE_RUN "${CMAKE_SOURCE_DIR}/scripts/wine-run")
set(TEST_STATE_DIR "${CMAKE_BINARY_DIR}/test-state" CACHE INTERNAL "")

# tovrin_add_test(<name> LABEL <module> SOURCES ... [LIBS ...] [HTTP] [DISPLAY]
#                 [TIMEOUT s] [RESOURCE_LOCK ...] [DEPENDS targets...])
# HTTP: needs the loopback test server. DISPLAY: shows windows (needs Xvfb).
# Tests whose checks depend on which window is active or has the focus (or that
# move the foreground themselves) take RESOURCE_LOCK desktop_foreground: all test
# programs share one Wine desktop, so they must not run beside each other.
function(tovrin_add_test name)
  cmake_parse_arguments(T "HTTP;DISPLAY" "LABEL;TIMEOUT" "SOURCES;LIBS;RESOURCE_LOCK;DEPENDS" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "tovrin_add_test(${name}): LABEL is required")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE test_support ${T_LIBS})
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  add_test(NAME ${name} COMMAND ${WINE_RUN} $<TARGET_FILE:${name}>)
  set(labels ${T_LABEL})
  if(T_DISPLAY)
    list(APPEND labels display)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${labels}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "TEST_STATE_DIR=${TEST_STATE_DIR};TEST_BIN_DIR=${CMAKE_BINARY_DIR};ARCH=${TOVRIN_ARCH}")
  if(T_HTTP)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED http_server)
  endif()
  if(T_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
endfunction()
