# cmake -P compile_fails.cmake with -DCOMPILER= -DFLAGS=a|b|c -DSOURCE= -DMESSAGE=
# SOURCE must compile with -DKORVEL_BUILD_CHECK_FIXED, and fail without it with MESSAGE in the
# compiler's output: so the failure is the check's, not an unrelated error.

string(REPLACE "|" ";" flags "${FLAGS}")
set(compile ${COMPILER} ${flags} -fsyntax-only ${SOURCE})

execute_process(COMMAND ${compile} -DKORVEL_BUILD_CHECK_FIXED RESULT_VARIABLE fixedResult
                OUTPUT_VARIABLE fixedOut ERROR_VARIABLE fixedOut)
if(NOT fixedResult EQUAL 0)
  message(FATAL_ERROR "the fixed form of ${SOURCE} does not compile:\n${fixedOut}")
endif()

execute_process(COMMAND ${compile} RESULT_VARIABLE brokenResult OUTPUT_VARIABLE brokenOut ERROR_VARIABLE brokenOut)
if(brokenResult EQUAL 0)
  message(FATAL_ERROR "${SOURCE} compiled; expected it to fail with \"${MESSAGE}\"")
endif()
string(FIND "${brokenOut}" "${MESSAGE}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${SOURCE} failed without \"${MESSAGE}\":\n${brokenOut}")
endif()
