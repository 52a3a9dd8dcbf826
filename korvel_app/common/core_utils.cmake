# Logging sink, history merge, preferences, lenient decoding, debounce and throttle, paths and constants.
list(APPEND COMMON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/log_level.h
  ${CMAKE_CURRENT_LIST_DIR}/print.h ${CMAKE_CURRENT_LIST_DIR}/print.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_merge.h
  ${CMAKE_CURRENT_LIST_DIR}/resolve_once.h
  ${CMAKE_CURRENT_LIST_DIR}/preferences.h ${CMAKE_CURRENT_LIST_DIR}/preferences.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lenient_decode.h
  ${CMAKE_CURRENT_LIST_DIR}/debounce.h ${CMAKE_CURRENT_LIST_DIR}/debounce.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path.h ${CMAKE_CURRENT_LIST_DIR}/path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/constants.h
  ${CMAKE_CURRENT_LIST_DIR}/app_data.h ${CMAKE_CURRENT_LIST_DIR}/app_data.cpp)
list(APPEND COMMON_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/log_capture.h
  ${CMAKE_CURRENT_LIST_DIR}/tests/print_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/history_merge_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/resolve_once_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/preferences_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/lenient_decode_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/debounce_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/path_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/app_data_test.cpp)
list(APPEND COMMON_LIBS korvel_platform_prefs)
