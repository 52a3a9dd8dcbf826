# Traffic inspection: reading captured bodies (content encodings, character sets, Protocol
# Buffers and gRPC), exporting exchanges, and the texts of inspection modules.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
list(APPEND COMMON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/mitm_protobuf.cpp ${CMAKE_CURRENT_LIST_DIR}/mitm_protobuf.h
  ${CMAKE_CURRENT_LIST_DIR}/mitm_body.cpp ${CMAKE_CURRENT_LIST_DIR}/mitm_body.h
  ${CMAKE_CURRENT_LIST_DIR}/mitm_export.cpp ${CMAKE_CURRENT_LIST_DIR}/mitm_export.h
  ${CMAKE_CURRENT_LIST_DIR}/mitm_module.cpp ${CMAKE_CURRENT_LIST_DIR}/mitm_module.h)
list(APPEND COMMON_PRIVATE_LIBS PkgConfig::BROTLIDEC z)
