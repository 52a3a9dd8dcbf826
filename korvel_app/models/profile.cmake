# Profiles and their contents: rules and rule-set references, proxy groups, custom proxies,
# providers, overrides and the core section builders, and the YAML reader they share.
list(APPEND MODELS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/format_error.h
  ${CMAKE_CURRENT_LIST_DIR}/text_util.h
  ${CMAKE_CURRENT_LIST_DIR}/record_ids.h ${CMAKE_CURRENT_LIST_DIR}/record_ids.cpp
  ${CMAKE_CURRENT_LIST_DIR}/yaml_read.h ${CMAKE_CURRENT_LIST_DIR}/yaml_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/yaml_scalar.h ${CMAKE_CURRENT_LIST_DIR}/yaml_scalar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/references.h ${CMAKE_CURRENT_LIST_DIR}/references.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rule.h ${CMAKE_CURRENT_LIST_DIR}/rule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/proxy_group.h ${CMAKE_CURRENT_LIST_DIR}/proxy_group.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile_overrides.h ${CMAKE_CURRENT_LIST_DIR}/profile_overrides.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core_sections.h ${CMAKE_CURRENT_LIST_DIR}/core_sections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/digest.h ${CMAKE_CURRENT_LIST_DIR}/digest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_url.h ${CMAKE_CURRENT_LIST_DIR}/web_url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile.h ${CMAKE_CURRENT_LIST_DIR}/profile.cpp)
list(APPEND MODELS_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/yaml_read_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/yaml_scalar_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/rule_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/references_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/proxy_group_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/profile_overrides_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/core_sections_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/profile_test.cpp)
