# The warnings and the test programs of zarn's own targets.

# The warning flags of every target of zarn, linked PRIVATE by each of them through
# $<BUILD_INTERFACE:zarn_warnings>: they reach zarn's own code only, never a parent project's
# targets, GoogleTest's sources (a warning in code that is not ours must not fail the build) or a
# program built on the installed package.
add_library(zarn_warnings INTERFACE)
if(MSVC)
  target_compile_options(zarn_warnings INTERFACE /W4)
  if(ZARN_WERROR)
    target_compile_options(zarn_warnings INTERFACE /WX)
  endif()
else()
  # GCC, Clang and MinGW-w64, for C and C++ alike.
  target_compile_options(zarn_warnings INTERFACE -Wall -Wextra)
  if(ZARN_WERROR)
    target_compile_options(zarn_warnings INTERFACE -Werror)
  endif()
endif()

# zarn_use_warnings(TARGET...): compiles each target with zarn's warning flags.
function(zarn_use_warnings)
  foreach(target IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:zarn_warnings>)
  endforeach()
endfunction()

# zarn_cc_test(NAME name SRCS source... [DEPS library...] [DEFINES definition...]
#              [DEPENDS target...])
# A GoogleTest program zarn_NAME (the file NAME in the build folder) of SRCS, linked with DEPS and
# GoogleTest's main, compiled with DEFINES and zarn's warnings, built after the DEPENDS targets
# (the programs it runs), and its cases registered with CTest one by one. Does nothing in a build
# without the tests.
function(zarn_cc_test)
  cmake_parse_arguments(PARSE_ARGV 0 test "" "NAME" "SRCS;DEPS;DEFINES;DEPENDS")
  if(NOT test_NAME OR NOT test_SRCS)
    message(FATAL_ERROR "zarn_cc_test needs a NAME and SRCS")
  endif()
  if(test_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zarn_cc_test(${test_NAME}): unknown arguments ${test_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ZARN_TESTS_BUILT)
    return()
  endif()
  set(target zarn_${test_NAME})
  add_executable(${target} ${test_SRCS})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${test_NAME})
  target_link_libraries(${target} PRIVATE ${test_DEPS} GTest::gtest_main)
  zarn_use_warnings(${target})
  if(test_DEFINES)
    target_compile_definitions(${target} PRIVATE ${test_DEFINES})
  endif()
  if(test_DEPENDS)
    add_dependencies(${target} ${test_DEPENDS})
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
endfunction()
