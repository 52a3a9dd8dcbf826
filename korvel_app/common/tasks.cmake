# The background tasks of the profile pipeline: the configuration document generator, the
# summary, YAML and file tasks, the script evaluator, and a group's YAML text.
list(APPEND COMMON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/task.h ${CMAKE_CURRENT_LIST_DIR}/task.cpp ${CMAKE_CURRENT_LIST_DIR}/task_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/group_yaml.h ${CMAKE_CURRENT_LIST_DIR}/group_yaml.cpp)
list(APPEND COMMON_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/task_config_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/task_test.cpp)
list(APPEND COMMON_LIBS tarn_api)
