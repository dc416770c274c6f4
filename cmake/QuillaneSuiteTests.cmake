# Read by CTest when it starts (a TEST_INCLUDE_FILES script): lists the tests
# of one GoogleTest executable and adds CTest entries that each run several
# test suites in one process. Starting a test process costs more than most
# tests (the sanitizer runtime, the libraries' relocations, the registries),
# so one process per test was most of a test run, and one per suite still
# about 7 of its 42 CPU-minutes in the sanitizer build. Suites that need
# process-wide state fresh for every test (named in isolated) keep an entry
# per test. Disabled tests get entries of their own,
# which CTest lists as not run.
#
# Set by the including file: exe, isolated (a list), alone (a list of suites
# that get a process of their own: they free a singleton, or count what other
# suites leave behind), test_timeout (an entry of one test), suite_timeout
# (an entry of suites), suites_per_process, workdir, suite_costs (the file
# of measured seconds per suite that scripts/suite_costs.sh writes).
execute_process(COMMAND "${exe}" --gtest_list_tests
  WORKING_DIRECTORY "${workdir}" OUTPUT_VARIABLE listing RESULT_VARIABLE listed TIMEOUT 60)
get_filename_component(exe_name "${exe}" NAME)
if(NOT listed EQUAL 0)
  # An entry that fails with the listing's own output.
  add_test("${exe_name}.ListTests" "${exe}" --gtest_list_tests)
  return()
endif()

# Each entry's COST is what its suites took when last measured, so that CTest
# starts the longest entries first; unmeasured suites count as nothing.
if(EXISTS "${suite_costs}")
  file(STRINGS "${suite_costs}" cost_lines REGEX "^[^# ]+ [0-9]+$")
  foreach(cost_line IN LISTS cost_lines)
    string(REPLACE " " ";" cost_line "${cost_line}")
    list(GET cost_line 0 cost_name)
    list(GET cost_line 1 "cost_${cost_name}")
  endforeach()
endif()
function(quillane_entry_cost entry)
  set(total 0)
  foreach(name IN LISTS ARGN)
    if(DEFINED "cost_${name}")
      math(EXPR total "${total} + ${cost_${name}}")
    endif()
  endforeach()
  set_tests_properties("${entry}" PROPERTIES COST ${total})
endfunction()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(suites)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(runnable_${suite} FALSE)
  elseif(suite AND line MATCHES "^  ([^ ]+)")
    set(test "${CMAKE_MATCH_1}")
    list(FIND isolated "${suite}" isolated_index)
    if(test MATCHES "^DISABLED_" OR suite MATCHES "(^|/)DISABLED_")
      string(REGEX REPLACE "^DISABLED_" "" shown_test "${test}")
      string(REGEX REPLACE "(^|/)DISABLED_" "\\1" shown_suite "${suite}")
      add_test("${shown_suite}.${shown_test}" "${exe}" "--gtest_filter=${suite}.${test}"
        --gtest_also_run_disabled_tests)
      set_tests_properties("${shown_suite}.${shown_test}" PROPERTIES DISABLED TRUE)
    elseif(NOT isolated_index EQUAL -1)
      add_test("${suite}.${test}" "${exe}" "--gtest_filter=${suite}.${test}")
      set_tests_properties("${suite}.${test}" PROPERTIES WORKING_DIRECTORY "${workdir}" TIMEOUT ${test_timeout})
      quillane_entry_cost("${suite}.${test}" "${suite}.${test}")
    else()
      set(runnable_${suite} TRUE)
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)
# The suites run in groups of suites_per_process, in the order the program
# lists them; an entry is named after its program and its first and last
# suite, and a failure's output names the test.
set(runnable)
foreach(suite IN LISTS suites)
  list(FIND alone "${suite}" alone_index)
  if(runnable_${suite} AND NOT alone_index EQUAL -1)
    add_test("${suite}.*" "${exe}" "--gtest_filter=${suite}.*")
    set_tests_properties("${suite}.*" PROPERTIES WORKING_DIRECTORY "${workdir}" TIMEOUT ${suite_timeout})
    quillane_entry_cost("${suite}.*" "${suite}")
  elseif(runnable_${suite})
    list(APPEND runnable "${suite}")
  endif()
endforeach()
list(LENGTH runnable count)
set(first 0)
while(first LESS count)
  math(EXPR last "${first} + ${suites_per_process} - 1")
  if(last GREATER_EQUAL count)
    math(EXPR last "${count} - 1")
  endif()
  set(filter "")
  set(group)
  foreach(index RANGE ${first} ${last})
    list(GET runnable ${index} suite)
    string(APPEND filter "${suite}.*:")
    list(APPEND group "${suite}")
  endforeach()
  list(GET runnable ${first} first_suite)
  list(GET runnable ${last} last_suite)
  if(first EQUAL last)
    set(entry "${first_suite}.*")
  else()
    set(entry "${exe_name}[${first_suite}..${last_suite}]")
  endif()
  add_test("${entry}" "${exe}" "--gtest_filter=${filter}")
  set_tests_properties("${entry}" PROPERTIES WORKING_DIRECTORY "${workdir}" TIMEOUT ${suite_timeout})
  quillane_entry_cost("${entry}" ${group})
  math(EXPR first "${last} + 1")
endwhile()
