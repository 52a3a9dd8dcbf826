# cmake -P check_test_group.cmake with -DGROUP=<executable> -DMEMBERS=a|b|c
# Each member's link of a test group lists some tests, and together they list each of the
# group's tests once: a test whose source lies outside every member's folder would otherwise
# never run, and one under two folders would run twice.

function(count_tests program out)
  execute_process(COMMAND ${program} --gtest_list_tests RESULT_VARIABLE result
                  OUTPUT_VARIABLE listing ERROR_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${program} --gtest_list_tests failed (${result})")
  endif()
  string(REGEX MATCHALL "\n  [^\n]+" tests "\n${listing}")
  list(LENGTH tests count)
  set(${out} ${count} PARENT_SCOPE)
endfunction()

count_tests(${GROUP} total)
get_filename_component(bin ${GROUP} DIRECTORY)
string(REPLACE "|" ";" members "${MEMBERS}")
set(sum 0)
foreach(member IN LISTS members)
  count_tests(${bin}/${member} count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${member} lists no test: are its sources under its folder?")
  endif()
  math(EXPR sum "${sum} + ${count}")
endforeach()
if(NOT sum EQUAL total)
  message(FATAL_ERROR "the links of ${GROUP} list ${sum} tests, the group holds ${total}")
endif()
