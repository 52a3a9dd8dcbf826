# Core call and result records, connection records, view states, resources, outbound IP,
# changelog, and the consistency checks of custom profiles with their loop analyses.
list(APPEND MODELS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connection.h ${CMAKE_CURRENT_LIST_DIR}/connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/view_state.h ${CMAKE_CURRENT_LIST_DIR}/view_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resources.h ${CMAKE_CURRENT_LIST_DIR}/resources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ip_info.h ${CMAKE_CURRENT_LIST_DIR}/ip_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ip_quality.h ${CMAKE_CURRENT_LIST_DIR}/ip_quality.cpp
  ${CMAKE_CURRENT_LIST_DIR}/changelog.h ${CMAKE_CURRENT_LIST_DIR}/changelog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/custom_issue.h ${CMAKE_CURRENT_LIST_DIR}/custom_issue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loop_analysis.h ${CMAKE_CURRENT_LIST_DIR}/loop_analysis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/custom_profile.h ${CMAKE_CURRENT_LIST_DIR}/custom_profile.cpp)
list(APPEND MODELS_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/core_records_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/connection_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/view_state_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/resources_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/ip_info_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/changelog_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/loop_analysis_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/custom_profile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/state_records_test.cpp)
