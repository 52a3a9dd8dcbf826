# Identifiers, order keys, text, search, CIDR and input-entry helpers.
list(APPEND COMMON_SOURCES
  snowflake.cpp snowflake.h
  indexing.cpp indexing.h
  text_helpers.cpp text_helpers.h
  search_query.cpp search_query.h
  input_entries.cpp input_entries.h
  cidr.cpp cidr.h)
list(APPEND COMMON_TESTS
  tests/snowflake_test.cpp
  tests/indexing_test.cpp
  tests/text_helpers_test.cpp
  tests/search_query_test.cpp
  tests/input_entries_test.cpp
  tests/cidr_test.cpp)

# Proxy share links told apart from other text.
list(APPEND COMMON_SOURCES share_link.cpp share_link.h)
list(APPEND COMMON_TESTS tests/share_link_test.cpp)
