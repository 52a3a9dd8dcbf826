# cmake -P cmake/tests/c_string_literal_test.cmake: build settings written as C++ literals.
include(${CMAKE_CURRENT_LIST_DIR}/../CStringLiteral.cmake)

set(cases
  "Vornix|\"Vornix\""
  "My \"App\"|\"My \\\"App\\\"\""
  "C:\\dir\\|\"C:\\\\dir\\\\\""
  "a\nb|\"a\\nb\"")
foreach(case IN LISTS cases)
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} text)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${case}" ${after} -1 expected)
  korvel_c_string_literal(written "${text}")
  if(NOT written STREQUAL expected)
    message(FATAL_ERROR "'${text}' was written as ${written}, expected ${expected}")
  endif()
endforeach()
