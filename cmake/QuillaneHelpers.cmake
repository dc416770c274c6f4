# One library per layer: every .cpp below the given folders belongs to it, so
# new modules need no edit here.
# Compile time. Most units include the same standard headers and the same few
# engine headers (the font and glyph containers pull in half the engine), so
# parsing them again for every unit was most of the build. Each target
# precompiles them once, and a unity build compiles a folder's neighbouring
# units together in batches. Both are switches, so a single unit can still be
# compiled alone (-DQUILLANE_UNITY=OFF -DQUILLANE_PCH=OFF) to check that it
# includes what it uses.
option(QUILLANE_UNITY "Compile neighbouring units together in batches (unity build)" ON)
set(QUILLANE_UNITY_BATCH 12 CACHE STRING "Units per batch of the unity build")
option(QUILLANE_PCH "Precompile the headers nearly every unit includes" ON)

set(QUILLANE_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
  <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex> <optional> <set>
  <sstream> <string> <string_view> <thread> <unordered_map> <utility> <vector>)
set(QUILLANE_PCH_RTL
  "${PROJECT_SOURCE_DIR}/src/rtl/exception.h" "${PROJECT_SOURCE_DIR}/src/rtl/format.h"
  "${PROJECT_SOURCE_DIR}/src/rtl/streams.h" "${PROJECT_SOURCE_DIR}/src/rtl/sysutils.h"
  "${PROJECT_SOURCE_DIR}/src/rtl/string_list.h")
set(QUILLANE_PCH_ENGINE
  "${PROJECT_SOURCE_DIR}/src/font/container/font_container.h"
  "${PROJECT_SOURCE_DIR}/src/font/container/glyph_container.h"
  "${PROJECT_SOURCE_DIR}/src/font/geometry/outline_contours.h"
  "${PROJECT_SOURCE_DIR}/src/font/glyph/outline_base.h"
  "${PROJECT_SOURCE_DIR}/src/font/primitives/big_endian_stream.h")
set(QUILLANE_PCH_QT <QApplication> <QWidget> <QLabel> <QPushButton> <QVBoxLayout> <QHBoxLayout>
  <QTimer> <QString> <QPainter> <QComboBox> <QLineEdit> <QCheckBox> <QGroupBox>)

# Speeds up the compiling of a target: the unity batches and the precompiled
# headers given (nothing when the switches are off).
function(quillane_compile_faster target)
  cmake_parse_arguments(ARG "NO_UNITY" "" "" ${ARGN})
  set(ARGN ${ARG_UNPARSED_ARGUMENTS})
  if(QUILLANE_UNITY AND NOT ARG_NO_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${QUILLANE_UNITY_BATCH})
  endif()
  if(QUILLANE_PCH AND ARGN)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

function(quillane_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;DEPS;PCH" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    quillane_compile_faster(${name} ${ARG_PCH})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# The compiling of test code, for a test program or the objects several of
# them share: the tests' headers, GoogleTest, the fixtures' folder, and the
# flags and precompiled header every test program's code has (NO_PCH: none,
# for the main, which includes only GoogleTest).
function(quillane_test_code name)
  cmake_parse_arguments(ARG "NO_PCH" "" "DEPS;PCH" ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  # Objects shared by test programs are compiled as the programs' own code
  # (position independent as an executable's), so that they can load the
  # programs' precompiled header.
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "OBJECT_LIBRARY")
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${name} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  endif()
  target_compile_definitions(${name} PRIVATE
    QUILLANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUILLANE_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  # The test code itself is compiled without optimisation in both builds,
  # which was most of its compile time; the code under test keeps its flags
  # (-O1 with the sanitizers, the release flags in the optimised build). In
  # the optimised build, -O1 on the test code cost 40 % more compile time than
  # -O0 and saved under a tenth of its run time.
  # UndefinedBehaviorSanitizer's null, alignment and vptr checks go on every
  # member access; unoptimised, they doubled the test code's compile time. The
  # test code is compiled without those three (a null access still stops the
  # run, with AddressSanitizer's report); the code under test keeps them all.
  target_compile_options(${name} PRIVATE -O0)
  if(QUILLANE_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=null,alignment,vptr)
  endif()
  # Test files are compiled in unity batches too. Their helpers live in an
  # anonymous namespace with a per-file name inside (QUILLANE_UNITY_ID), so
  # that two files' helpers of the same name do not meet in one batch. The
  # shared support sources are also built into the benchmarks and stay apart.
  # The test programs built on the same libraries with the same headers share
  # one precompiled header (the first of them builds it): the engine's nine
  # test programs would otherwise each build their own, a quarter of a
  # gigabyte each.
  if(ARG_NO_PCH)
    return()
  endif()
  string(SHA1 pch_key "${ARG_DEPS};${ARG_PCH}")
  get_property(pch_owner GLOBAL PROPERTY QUILLANE_TEST_PCH_${pch_key})
  if(QUILLANE_PCH AND pch_owner)
    quillane_compile_faster(${name})
    target_precompile_headers(${name} REUSE_FROM ${pch_owner})
  else()
    quillane_compile_faster(${name} ${QUILLANE_PCH_STD} <gtest/gtest.h> <gmock/gmock.h> ${ARG_PCH})
    set_property(GLOBAL PROPERTY QUILLANE_TEST_PCH_${pch_key} ${name})
  endif()
  # Each batch loads that header (a quarter of a gigabyte, a third for the
  # application's) and compiles again the templates its files share, so the
  # test programs' batches are twice the libraries' size, as the engine's.
  if(QUILLANE_UNITY)
    math(EXPR test_batch "${QUILLANE_UNITY_BATCH} * 2")
    set_target_properties(${name} PROPERTIES UNITY_BUILD_UNIQUE_ID QUILLANE_UNITY_ID
      UNITY_BUILD_BATCH_SIZE ${test_batch})
    file(GLOB_RECURSE support_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/*.cpp")
    list(FILTER support_sources INCLUDE REGEX "/support/|_support\\.cpp$")
    set_source_files_properties(${support_sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  else()
    target_compile_definitions(${name} PRIVATE QUILLANE_UNITY_ID=)
  endif()
endfunction()

# One GoogleTest executable per subsystem folder of tests/. Test suites run a
# dozen to a process; the suites that need process-wide state
# (registries, singletons, the unit initializer) fresh for every test are named
# in ISOLATED and run one process per test; those that need a process of their
# own (they free a singleton, or count what other suites leave behind) are
# named in ALONE and run one process per suite.
# EXCLUDE drops sources whose path matches one of the patterns (a subfolder
# with an executable of its own); MAIN replaces the shared test main.
function(quillane_test name dir)
  cmake_parse_arguments(ARG "" "MAIN" "DEPS;EXCLUDE;PCH;ISOLATED;ALONE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(NOT sources)
    return()
  endif()
  # The test programs without Qt share one main, compiled once; the Qt
  # programs have a main of their own, which includes only GoogleTest and Qt
  # and skips the precompiled header.
  if(ARG_MAIN)
    add_executable(${name} ${sources} ${ARG_MAIN})
    set_source_files_properties(${ARG_MAIN} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  else()
    add_executable(${name} ${sources})
  endif()
  quillane_test_code(${name} DEPS ${ARG_DEPS} PCH ${ARG_PCH})
  # Each test process starts by relocating its pointers, hundreds of
  # thousands in a position-independent program: a quarter of a process's
  # start. The test programs without Qt are linked at a fixed address; Qt's
  # (those with a main of their own) must stay position independent.
  if(NOT ARG_MAIN)
    if(NOT TARGET quillane_test_main)
      add_library(quillane_test_main OBJECT ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
      quillane_test_code(quillane_test_main NO_PCH)
    endif()
    target_link_libraries(${name} PRIVATE quillane_test_main)
    target_link_options(${name} PRIVATE -no-pie)
  endif()
  # CTest entries of a dozen test suites each (one per test for the suites
  # named ISOLATED), found when CTest starts.
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  file(GENERATE OUTPUT "${suites_file}" CONTENT
"set(exe \"$<TARGET_FILE:${name}>\")
set(isolated \"${ARG_ISOLATED}\")
set(alone \"${ARG_ALONE}\")
set(test_timeout 300)
set(suite_timeout 1200)
set(suites_per_process 12)
set(workdir \"${CMAKE_CURRENT_BINARY_DIR}\")
set(suite_costs \"${PROJECT_SOURCE_DIR}/tests/suite_costs.txt\")
include(\"${PROJECT_SOURCE_DIR}/cmake/QuillaneSuiteTests.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${suites_file}")
endfunction()
