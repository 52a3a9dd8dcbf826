# The consistency checks of custom profiles, at once or in a background worker.
list(APPEND COMMON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/latest_compute.h
  ${CMAKE_CURRENT_LIST_DIR}/custom_checks.h ${CMAKE_CURRENT_LIST_DIR}/custom_checks.cpp)
list(APPEND COMMON_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/custom_checks_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/latest_compute_test.cpp)
