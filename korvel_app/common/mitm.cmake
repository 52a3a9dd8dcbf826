# Traffic inspection: reading captured bodies (content encodings, character sets, Protocol
# Buffers and gRPC), exporting exchanges, and the texts of inspection modules.
find_package(PkgConfig REQUIRED)
# GLOBAL: the library may compile in a group made outside this folder (korvel_library_group).
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET GLOBAL libbrotlidec)
# The tests compress with brotli.
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
list(APPEND COMMON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/mitm_protobuf.cpp ${CMAKE_CURRENT_LIST_DIR}/mitm_protobuf.h
  ${CMAKE_CURRENT_LIST_DIR}/mitm_body.cpp ${CMAKE_CURRENT_LIST_DIR}/mitm_body.h
  ${CMAKE_CURRENT_LIST_DIR}/mitm_export.cpp ${CMAKE_CURRENT_LIST_DIR}/mitm_export.h
  ${CMAKE_CURRENT_LIST_DIR}/mitm_module.cpp ${CMAKE_CURRENT_LIST_DIR}/mitm_module.h
  ${CMAKE_CURRENT_LIST_DIR}/mitm_module_parser.cpp ${CMAKE_CURRENT_LIST_DIR}/mitm_module_parser.h
  ${CMAKE_CURRENT_LIST_DIR}/mitm_module_text.h
  ${CMAKE_CURRENT_LIST_DIR}/mitm_module_rewrites.cpp ${CMAKE_CURRENT_LIST_DIR}/mitm_module_scripts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mitm_module_structured.cpp)
list(APPEND COMMON_PRIVATE_LIBS PkgConfig::BROTLIDEC ZLIB::ZLIB)

if(KORVEL_BUILD_TESTS)
  # Protocol Buffers vectors, encoded from their text form by Debian's protoc at build time.
  find_program(KORVEL_PROTOC protoc REQUIRED)
  set(MITM_DATA ${CMAKE_CURRENT_LIST_DIR}/tests/data/mitm)
  set(MITM_VECTORS ${CMAKE_CURRENT_BINARY_DIR}/mitm_vectors)
  set(MITM_VECTOR_FILES)
  foreach(vector scalars nested bytes floats_and_text far_field)
    add_custom_command(
      OUTPUT ${MITM_VECTORS}/${vector}.bin
      COMMAND ${CMAKE_COMMAND} -E make_directory ${MITM_VECTORS}
      COMMAND sh -c "\"$0\" --encode=korvel.test.Sample --proto_path=\"$1\" \"$1/vectors.proto\" < \"$1/$2.txt\" > \"$3\""
              ${KORVEL_PROTOC} ${MITM_DATA} ${vector} ${MITM_VECTORS}/${vector}.bin
      DEPENDS ${MITM_DATA}/vectors.proto ${MITM_DATA}/${vector}.txt
      VERBATIM)
    list(APPEND MITM_VECTOR_FILES ${MITM_VECTORS}/${vector}.bin)
  endforeach()
  add_custom_target(korvel_mitm_vectors DEPENDS ${MITM_VECTOR_FILES})
endif()
