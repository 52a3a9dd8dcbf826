# Background computation: the task pool, building and ordering proxy groups, stored-file housekeeping.
list(APPEND COMMON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/task_pool.h ${CMAKE_CURRENT_LIST_DIR}/task_pool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/group_ordering.h ${CMAKE_CURRENT_LIST_DIR}/group_ordering.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile_files.h ${CMAKE_CURRENT_LIST_DIR}/profile_files.cpp)
list(APPEND COMMON_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/task_pool_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/group_ordering_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/profile_files_test.cpp)
